import { isDesktop } from '../../core/platform/desktop-mode';
import { SessionKeys } from '../../core/session/session-keys';
import { OFFLINE_TOKEN_PREFIX, SessionUser, isOfflineToken, isSessionUser } from '../../core/session/user';
import { KeyValueStore, readJson } from '../../core/storage/web-storage';
import { currentTenantKey } from '../native/db-name';
import type { Collection, Doc } from '../store/collection';
import { constantTimeEqual, hexToBytes, pbkdf2Sha256Hex } from './crypto';
import { AttemptResult, MultiUserAuthVault, VaultSessionKey } from './multi-user-auth-vault';
import type { OfflinePinCheck, OfflineSession, OfflineVault } from '../../core/session/offline-vault';

export const VaultMessages = {
  wrongPassword: 'اسم المستخدم أو كلمة المرور غير صحيحة',
  passwordLocked: 'تم قفل الدخول مؤقتاً بعد عدة محاولات خاطئة. حاول لاحقاً.',
  wrongPin: 'رمز PIN غير صحيح.',
  pinLocked: 'تم قفل الدخول السريع مؤقتاً بعد عدة محاولات خاطئة. حاول لاحقاً.',
  expired: 'انتهت مهلة العمل دون اتصال (30 يوماً). يرجى تسجيل الدخول متصلاً بالإنترنت.',
  wiped: 'تم مسح خزنة الدخول بعد عدة محاولات خاطئة. يرجى تسجيل الدخول متصلاً بالإنترنت.',
  noSavedCredentials: 'لا توجد بيانات دخول محفوظة لهذا المستخدم أوفلاين. يرجى تسجيل الدخول متصلاً بالإنترنت مرة واحدة أولاً.',
  pinNeedsUpdate: 'بيانات الدخول الأوفلاين تحتاج إلى تحديث أمني. يرجى تسجيل الدخول وأنت متصل بالإنترنت مرة واحدة.',
} as const;

/** A device without saved credentials: offline sign-in is refused, sealing keeps nothing. */
export const emptyVault: OfflineVault = {
  passwordLogin: () => Promise.reject(new Error(VaultMessages.noSavedCredentials)),
  quickLogin: () => Promise.reject(new Error(VaultMessages.noSavedCredentials)),
  verifyPin: () => Promise.resolve('unavailable'),
  sealAfterPasswordLogin: () => Promise.resolve(),
  sealAfterQuickLogin: () => Promise.resolve(),
  resealActive: () => Promise.resolve(),
  clearSessionKeys: () => undefined,
};

const LEGACY_ITERATIONS = 100_000;

/** A record of the older scheme: salted hashes of the password and quick code. */
interface LegacyCredential extends Doc {
  user_id: number | string;
  username?: string;
  pin_hash?: string;
  pin_salt?: string;
  password_hash?: string;
  password_salt?: string;
  user_data?: unknown;
  updated_at?: number;
}

export interface DeviceVaultDeps {
  vault: MultiUserAuthVault;
  /** The page's local storage: the signed-in user record. */
  store: KeyValueStore;
  /** The older hashes, where the local store has them. */
  legacy: () => Collection | null;
  tenant?: () => string;
  now?: () => number;
}

/** The vault's shop: on the desktop the shop's key, in a browser the page's host. */
export function vaultTenant(store: KeyValueStore): string {
  if (isDesktop()) return currentTenantKey(store);
  const host = globalThis.location?.host ?? '';
  return host ? host.replace(/[^A-Za-z0-9]+/g, '_') : 'web';
}

export const passwordVaultId = (username: string) => `pwd:${username.trim().toLowerCase()}`;

class VaultRefusal extends Error {}

/**
 * Offline sign-in on this device: the sealed vaults first, then the older
 * hashes, which share the vault's count of wrong tries, its lock, its wipe
 * and its 30 days. No new hash of the older kind is ever written.
 */
export class DeviceVault implements OfflineVault {
  private readonly sessionKeys = new Map<string, VaultSessionKey>();
  private readonly tenant: () => string;
  private readonly now: () => number;

  constructor(private readonly deps: DeviceVaultDeps) {
    this.tenant = deps.tenant ?? (() => vaultTenant(deps.store));
    this.now = deps.now ?? Date.now;
  }

  async passwordLogin(username: string, password: string): Promise<OfflineSession> {
    const id = passwordVaultId(username);
    const texts = { wrong: VaultMessages.wrongPassword, locked: VaultMessages.passwordLocked };
    const opened = await this.openVault(id, password, texts);
    if (opened) return opened;
    const name = username.trim().toLowerCase();
    const record = (await this.legacyRecords()).find((r) =>
      String(r.username ?? '').trim().toLowerCase() === name && r.password_hash && r.password_salt);
    if (!record) throw new VaultRefusal(VaultMessages.noSavedCredentials);
    return this.openLegacy(id, record, password, record.password_hash!, record.password_salt!, texts);
  }

  async quickLogin(userId: number | string, pin: string): Promise<OfflineSession> {
    const id = String(userId);
    const texts = { wrong: VaultMessages.wrongPin, locked: VaultMessages.pinLocked };
    const opened = await this.openVault(id, pin, texts);
    if (opened) return opened;
    const record = (await this.legacyRecords()).find((r) => String(r.user_id) === id);
    if (!record) throw new VaultRefusal(VaultMessages.noSavedCredentials);
    if (!record.pin_salt || !record.pin_hash) throw new VaultRefusal(VaultMessages.pinNeedsUpdate);
    return this.openLegacy(id, record, pin, record.pin_hash, record.pin_salt, texts);
  }

  async verifyPin(userId: number | string, pin: string): Promise<OfflinePinCheck> {
    const tenant = this.tenant();
    const stored = readJson<unknown>(this.deps.store, SessionKeys.user, null);
    const user = isSessionUser(stored) && String(stored.id) === String(userId) ? stored : null;
    const pinId = String(userId);
    const pwdId = user ? passwordVaultId(user.username) : null;
    let result: AttemptResult<unknown>;
    if (user?.has_quick_pin !== false && this.deps.vault.hasVault(tenant, pinId)) {
      result = await this.deps.vault.verifyPinOffline(tenant, pinId, pin);
    } else if (pwdId && this.deps.vault.hasVault(tenant, pwdId)) {
      result = await this.deps.vault.verifyPinOffline(tenant, pwdId, pin);
    } else {
      const record = (await this.legacyRecords()).find((r) => String(r.user_id) === pinId);
      const usesPin = user?.has_quick_pin !== false && !!record?.pin_hash;
      const hash = usesPin ? record?.pin_hash : record?.password_hash;
      const salt = usesPin ? record?.pin_salt : record?.password_salt;
      if (!record || !hash || !salt) return 'unavailable';
      const id = usesPin ? pinId : passwordVaultId(String(record.username ?? ''));
      result = await this.legacyAttempt(id, record, pin, hash, salt);
    }
    if (result.ok) return 'ok';
    if (result.reason === 'wrong-pin') return 'wrong';
    if (result.reason === 'locked' || result.reason === 'expired') return result.reason;
    return 'unavailable';
  }

  async sealAfterPasswordLogin(username: string, password: string, session: OfflineSession): Promise<void> {
    if (!username.trim()) return;
    await this.seal(passwordVaultId(username), password, session);
  }

  async sealAfterQuickLogin(pin: string, session: OfflineSession): Promise<void> {
    await this.seal(String(session.user?.id ?? ''), pin, session);
  }

  /**
   * Fresh tokens or a fresh user record: sealed again where this tab holds the
   * vault's key; otherwise (after a reload, say) only the online confirmation
   * is renewed.
   */
  async resealActive(session: OfflineSession): Promise<void> {
    if (!session.access || isOfflineToken(session.access) || !session.user) return;
    const tenant = this.tenant();
    for (const id of [String(session.user.id), passwordVaultId(session.user.username)]) {
      if (!this.deps.vault.hasVault(tenant, id)) continue;
      const key = this.sessionKeys.get(this.keyName(tenant, id));
      const resealed = key
        ? await this.deps.vault.resealWithSessionKey(tenant, id, key, { access: session.access, refresh: session.refresh, user: session.user })
        : false;
      if (!resealed) await this.deps.vault.markServerAuth(tenant, id);
    }
  }

  clearSessionKeys(): void {
    this.sessionKeys.clear();
  }

  // ---- helpers ----

  private keyName(tenant: string, id: string): string {
    return `${tenant}::${id}`;
  }

  private async seal(id: string, secret: string, session: OfflineSession): Promise<void> {
    if (!id || !secret || !session.access || isOfflineToken(session.access) || !session.user) return;
    const tenant = this.tenant();
    try {
      const { sessionKey } = await this.deps.vault.sealUser(tenant, id, secret,
        { access: session.access, refresh: session.refresh, user: session.user });
      this.sessionKeys.set(this.keyName(tenant, id), sessionKey);
    } catch { /* sealing is best effort: an online sign-in never fails for it */ }
  }

  /** The session from the vault, null to try the older hashes, or a refusal. */
  private async openVault(id: string, secret: string, texts: { wrong: string; locked: string }): Promise<OfflineSession | null> {
    const tenant = this.tenant();
    const result = await this.deps.vault.unlockUser(tenant, id, secret, { isOnline: false });
    if (result.ok) {
      this.sessionKeys.set(this.keyName(tenant, id), result.value.sessionKey);
      const { access, refresh, user } = result.value.payload;
      return { access, refresh: refresh || null, user, vaultUnlocked: true };
    }
    if (result.wiped) {
      await this.removeLegacy(id);
      throw new VaultRefusal(VaultMessages.wiped);
    }
    this.refuse(result, texts);
    return null;
  }

  private async openLegacy(id: string, record: LegacyCredential, secret: string, hash: string, salt: string,
    texts: { wrong: string; locked: string }): Promise<OfflineSession> {
    const result = await this.legacyAttempt(id, record, secret, hash, salt);
    if (result.ok) {
      const user = isSessionUser(record.user_data) ? record.user_data : { id: record.user_id, username: String(record.username ?? '') };
      return { access: `${OFFLINE_TOKEN_PREFIX}${record.user_id}-${this.now()}`, refresh: null, user: user as SessionUser };
    }
    if (result.wiped) {
      await this.removeLegacy(id);
      throw new VaultRefusal(VaultMessages.wiped);
    }
    this.refuse(result, texts);
    throw new VaultRefusal(texts.wrong);
  }

  private legacyAttempt(id: string, record: LegacyCredential, secret: string, hash: string, salt: string): Promise<AttemptResult<true>> {
    const counterFor = { username: String(record.username ?? ''), lastServerAuthAt: Number(record.updated_at) || 0 };
    return this.deps.vault.attempt(this.tenant(), id, { isOnline: false, counterFor }, async () => {
      const computed = await pbkdf2Sha256Hex(secret, salt, LEGACY_ITERATIONS, 32);
      return sameHex(computed, hash) ? true : null;
    });
  }

  private refuse(result: AttemptResult<unknown>, texts: { wrong: string; locked: string }): void {
    if (result.ok) return;
    if (result.reason === 'wrong-pin') throw new VaultRefusal(texts.wrong);
    if (result.reason === 'locked') throw new VaultRefusal(texts.locked);
    if (result.reason === 'expired') throw new VaultRefusal(VaultMessages.expired);
  }

  private async legacyRecords(): Promise<LegacyCredential[]> {
    try {
      return ((await this.deps.legacy()?.toArray()) ?? []) as LegacyCredential[];
    } catch {
      return [];
    }
  }

  /** A wipe takes the older hashes of the same user with it. */
  private async removeLegacy(id: string): Promise<void> {
    const table = this.deps.legacy();
    if (!table) return;
    const matches = (await this.legacyRecords()).filter((r) =>
      id.startsWith('pwd:') ? passwordVaultId(String(r.username ?? '')) === id : String(r.user_id) === id);
    try {
      await table.bulkDelete(matches.map((r) => r.user_id));
    } catch { /* the counter is gone with the vault; a later wrong try starts it again */ }
  }
}

function sameHex(a: string, b: string): boolean {
  try {
    return constantTimeEqual(hexToBytes(a.toLowerCase()), hexToBytes(b.trim().toLowerCase()));
  } catch {
    return false;
  }
}
