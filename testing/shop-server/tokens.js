'use strict';

const crypto = require('node:crypto');

const REFRESH_COOKIE = 'kesto_refresh';

/**
 * Access and refresh tokens. Access tokens are signed JWTs (the page decodes
 * the payload of a company-access token); every issued token is also kept here
 * so a test can expire or revoke them at will.
 */
class TokenStore {
  constructor(clock, settings) {
    this.clock = clock;
    this.settings = settings;
    this.secret = crypto.randomBytes(32);
    this.reset();
  }

  reset() {
    this.access = new Map();
    this.refresh = new Map();
  }

  issueAccess(shop, user, extraClaims = {}) {
    const now = this.clock.now();
    const jti = crypto.randomBytes(12).toString('hex');
    const expiresAt = now + this.settings.accessLifetimeS * 1000;
    const payload = {
      token_type: 'access',
      user_id: user.id,
      username: user.username,
      shop: shop.slug,
      iat: Math.floor(now / 1000),
      exp: Math.floor(expiresAt / 1000),
      jti,
      ...extraClaims,
    };
    const token = this.sign(payload);
    this.access.set(token, { shop: shop.slug, userId: user.id, expiresAt, revoked: false });
    return token;
  }

  issueRefresh(shop, user) {
    const token = crypto.randomBytes(32).toString('base64url');
    const expiresAt = this.clock.now() + this.settings.refreshLifetimeS * 1000;
    this.refresh.set(token, { shop: shop.slug, userId: user.id, expiresAt, revoked: false });
    return token;
  }

  /** The record of a live access token of `shop`, else null. */
  verifyAccess(shop, token) {
    const record = this.access.get(token);
    if (!record || record.shop !== shop.slug || record.revoked) return null;
    return record.expiresAt > this.clock.now() ? record : null;
  }

  verifyRefresh(shop, token) {
    const record = this.refresh.get(token);
    if (!record || record.shop !== shop.slug || record.revoked) return null;
    return record.expiresAt > this.clock.now() ? record : null;
  }

  revokeRefresh(token) {
    const record = this.refresh.get(token);
    if (record) record.revoked = true;
  }

  /** Ends the tokens of one shop (optionally one user): access tokens always, refresh tokens on request. */
  expire({ shop, userId = null, refresh = false }) {
    const matches = (r) => r.shop === shop.slug && (userId === null || r.userId === userId);
    for (const r of this.access.values()) if (matches(r)) r.revoked = true;
    if (refresh) for (const r of this.refresh.values()) if (matches(r)) r.revoked = true;
  }

  sign(payload) {
    const header = b64url({ alg: 'HS256', typ: 'JWT' });
    const body = b64url(payload);
    const mac = crypto.createHmac('sha256', this.secret).update(`${header}.${body}`).digest('base64url');
    return `${header}.${body}.${mac}`;
  }
}

function b64url(value) {
  return Buffer.from(JSON.stringify(value)).toString('base64url');
}

module.exports = { TokenStore, REFRESH_COOKIE };
