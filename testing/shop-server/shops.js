'use strict';

const fs = require('node:fs');
const crypto = require('node:crypto');
const { hostnameOf } = require('./http-util');
const { MirrorStore } = require('./mirror/store');
const { demoMirror } = require('./mirror/seed');

const REGIONAL_KEYS = [
  'country_code', 'timezone', 'currency_code', 'currency_display_mode', 'currency_symbol_position',
  'currency_decimal_places', 'currency_symbol', 'calendar_type', 'hijri_offset_days', 'date_format',
  'time_format', 'numeral_system',
];

/**
 * The shops a server instance serves, built fresh from the fixture on every
 * reset. A shop is reached under its own host names (the Host header names the
 * tenant, as on the real platform).
 */
class ShopRegistry {
  /** `clock` is the server's: the seeds that place rows "today" read it. */
  constructor(fixture, clock) {
    this.fixture = fixture;
    this.clock = clock;
    this.reset();
  }

  static fromFile(path, clock) {
    return new ShopRegistry(JSON.parse(fs.readFileSync(path, 'utf8')), clock);
  }

  reset() {
    this.shops = this.fixture.shops.map((s) => new Shop(structuredClone(s), this.clock));
    this.directory = structuredClone(this.fixture.directory ?? []);
  }

  bySlug(slug) {
    return this.shops.find((s) => s.slug === slug) ?? null;
  }

  byHost(hostHeader) {
    const name = hostnameOf(hostHeader);
    return this.shops.find((s) => s.hostnames.includes(name)) ?? null;
  }

  get defaultShop() {
    return this.shops[0];
  }
}

class Shop {
  constructor(data, clock) {
    this.clock = clock;
    this.slug = data.slug;
    this.hostnames = data.hostnames;
    this.settings = data.settings;
    this.passwordResetEmailEnabled = data.password_reset_email_enabled === true;
    this.users = data.users.map((u) => ({ is_active: true, ...u }));
    this.updateInfo = { update_available: false };
    this.devices = new Map();
    this.errorReports = [];
    this.resetLinks = new Map();
    this.phoneChallenges = new Map();
    this.nextReportId = 1;
    this.seededMirror = null;
    // What the settings screen, the currencies and the frame read and write.
    this.currencies = data.currencies ?? [];
    this.rateHistory = data.rate_history ?? [];
    this.notes = data.notes ?? [];
    this.backups = data.backups ?? [];
    this.drive = data.drive ?? { is_linked: false, email: '' };
    this.ledger = data.ledger ?? { enabled: false, can_enable: true, chart_seeded: false, entries: 0, opening_entry: null };
    this.openShifts = data.open_shifts ?? 0;
    this.dailyStats = data.daily_stats ?? {};
    this.roles = data.roles ?? [];
    // Each user carries the system kind of his role: "admin" marks the system administrator.
    for (const u of this.users) {
      const role = this.roles.find((r) => String(r.id) === String(u.access_role));
      if (role && u.access_role_system_kind === undefined) u.access_role_system_kind = role.system_kind ?? '';
    }
    this.variantTemplates = data.variant_templates ?? [];
    this.nextId = 1000;
  }

  /**
   * The mirrored rows, seeded on first use from the server's clock then, so
   * that a test that sets the clock after a reset gets its seed on that day.
   */
  get mirror() {
    if (!this.seededMirror) {
      const now = this.clock.now();
      this.seededMirror = new MirrorStore(demoMirror(now, this.settings.timezone || 'UTC'), now);
    }
    return this.seededMirror;
  }

  userById(id) {
    return this.users.find((u) => String(u.id) === String(id)) ?? null;
  }

  userByName(username) {
    return this.users.find((u) => u.username === username) ?? null;
  }

  /** The active user of that name whose password matches, else null. */
  authenticate(username, password) {
    const user = this.userByName(username);
    if (!user || !user.is_active) return null;
    return secretsEqual(user.password, password) ? user : null;
  }

  /** What the server shows of a user: never the password or the quick code. */
  publicUser(user) {
    const { password, quick_pin, is_active, pending_email, ...rest } = user;
    return {
      email: '',
      phone: '',
      email_verification_enabled: false,
      phone_verification_enabled: false,
      phone_verified: false,
      is_company_owner: false,
      permissions_list: [],
      ...rest,
      has_quick_pin: typeof quick_pin === 'string' && quick_pin !== '',
    };
  }

  /** What anyone may see before signing in: who the shop is and its regional formats. */
  identity() {
    const identity = { name: this.settings.name, logo: this.settings.logo ?? null };
    for (const key of REGIONAL_KEYS) if (key in this.settings) identity[key] = this.settings[key];
    return identity;
  }

  issueResetLink(user) {
    const token = crypto.randomBytes(24).toString('base64url');
    this.resetLinks.set(token, user.id);
    return token;
  }
}

/** Constant-time comparison of two texts (a wrong guess takes as long as a right one). */
function secretsEqual(expected, given) {
  if (typeof expected !== 'string' || typeof given !== 'string') return false;
  const a = crypto.createHash('sha256').update(expected).digest();
  const b = crypto.createHash('sha256').update(given).digest();
  return crypto.timingSafeEqual(a, b);
}

module.exports = { ShopRegistry, Shop, secretsEqual };
