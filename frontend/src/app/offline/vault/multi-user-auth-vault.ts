import { KeyValueStore, memoryStore } from '../../core/storage/web-storage';
import type { SessionUser } from '../../core/session/user';
import { constantTimeEqual, hmacSha256, isSubtleCryptoAvailable, pbkdf2Sha256, randomBytes, sha256 } from './crypto';
import { base64ToBytes, bytesToBase64 as toBase64 } from '../native/blob-bridge';

export const VAULT_PBKDF2_ITERATIONS = 210_000;
export const OFFLINE_GRACE_DAYS = 30;
export const OFFLINE_GRACE_MS = OFFLINE_GRACE_DAYS * 24 * 3_600_000;
export const VAULT_LOCK_AFTER_ATTEMPTS = 5;
export const VAULT_WIPE_AFTER_ATTEMPTS = 10;
export const VAULT_LOCK_BASE_MS = 60_000;
export const VAULT_LOCK_CAP_MS = 900_000;
export const VAULT_KEY_PREFIX = 'kesto_auth_vault_v2';
const SALT_BYTES = 16;
const IV_BYTES = 12;

export type VaultMode = 'aes-gcm' | 'hmac-stream';

/** What a vault holds: the server's tokens and user record. */
export interface VaultPayload {
  access: string;
  refresh: string;
  user: SessionUser;
  sealedAt: number;
}

export interface VaultMeta {
  userId: string;
  username: string;
  fullName: string;
  lastServerAuthAt: number;
  sealedAt: number;
  failedAttempts: number;
  lockedUntil: number;
}

/**
 * The key a vault was sealed or opened with, held in memory only: a
 * non-extractable AES key, or the 64 derived bytes where the browser has no
 * Web Crypto. It lets the vault be sealed again with fresh tokens.
 */
export type VaultSessionKey = { mode: 'aes-gcm'; key: CryptoKey } | { mode: 'hmac-stream'; key: Uint8Array };

export type VaultFailure = 'no-vault' | 'unavailable' | 'locked' | 'expired' | 'wrong-pin';

export type AttemptResult<T> =
  | { ok: true; value: T }
  | { ok: false; reason: VaultFailure; lockedUntil?: number; attemptsLeft?: number; wiped?: boolean };

export type UnlockResult = AttemptResult<{ payload: VaultPayload; sessionKey: VaultSessionKey }>;

interface SealedRecord {
  version: 2;
  mode: VaultMode;
  salt: string;
  iv: string;
  data: string;
  mac?: string;
  iterations: number;
}

interface OpenRecord {
  mode: VaultMode;
  salt: Uint8Array;
  iv: Uint8Array;
  data: Uint8Array;
  mac: Uint8Array | null;
  iterations: number;
}

export interface VaultOptions {
  storage?: KeyValueStore;
  keyPrefix?: string;
  iterations?: number;
  graceMs?: number;
  forceFallbackCrypto?: boolean;
  now?: () => number;
  /** Cross-tab exclusive locks; the browser's Web Locks by default. */
  locks?: LockManager | null;
}

export interface PayloadInput {
  access: string;
  refresh?: string | null;
  user: SessionUser;
  sealedAt?: number;
}

/** One secret try: the guard counts it before `check` runs. */
export interface AttemptOptions {
  isOnline?: boolean;
  now?: number;
  /** Creates the counter for a secret checked without a sealed record (the older hashes). */
  counterFor?: { username: string; lastServerAuthAt: number };
}

export function lockDurationMs(failedAttempts: number): number {
  return Math.min(VAULT_LOCK_BASE_MS * 2 ** (failedAttempts - VAULT_LOCK_AFTER_ATTEMPTS), VAULT_LOCK_CAP_MS);
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/**
 * Sealed sign-in records, one per shop and user, in local storage. Every
 * secret tried is counted (and a lock taken) before the key is derived, under
 * a lock held across tabs, so neither parallel tabs nor a reload in the middle
 * of a derivation get a try for free.
 */
export class MultiUserAuthVault {
  private readonly storage: KeyValueStore;
  private readonly prefix: string;
  private readonly iterations: number;
  private readonly graceMs: number;
  private readonly forceFallback: boolean;
  private readonly now: () => number;
  private readonly locks: LockManager | null;
  private readonly chains = new Map<string, Promise<unknown>>();

  constructor(options: VaultOptions = {}) {
    this.storage = options.storage ?? memoryStore();
    this.prefix = options.keyPrefix ?? VAULT_KEY_PREFIX;
    this.iterations = options.iterations ?? VAULT_PBKDF2_ITERATIONS;
    this.graceMs = options.graceMs ?? OFFLINE_GRACE_MS;
    this.forceFallback = options.forceFallbackCrypto ?? false;
    this.now = options.now ?? Date.now;
    this.locks = options.locks !== undefined ? options.locks : globalThis.navigator?.locks ?? null;
  }

  // ---- sealing ----

  async sealUser(tenant: string, vaultId: string, secret: string, input: PayloadInput, names: { username?: string; fullName?: string } = {}):
    Promise<{ sessionKey: VaultSessionKey; sealedAt: number; mode: VaultMode }> {
    return this.serial(tenant, vaultId, async () => {
      const now = this.now();
      const payload = this.payload(input, now);
      const salt = randomBytes(SALT_BYTES);
      const sessionKey = await this.deriveKey(this.sealMode(), secret, salt, this.iterations);
      this.writeRecord(tenant, vaultId, await this.encrypt(sessionKey, salt, payload, this.iterations));
      this.writeMeta(tenant, vaultId, {
        userId: vaultId,
        username: names.username ?? input.user.username ?? '',
        fullName: names.fullName ?? input.user.full_name ?? '',
        lastServerAuthAt: now, sealedAt: payload.sealedAt, failedAttempts: 0, lockedUntil: 0,
      });
      const ids = this.listIds(tenant);
      if (!ids.includes(vaultId)) this.storage.set(this.usersKey(tenant), JSON.stringify([...ids, vaultId]));
      return { sessionKey, sealedAt: payload.sealedAt, mode: sessionKey.mode };
    });
  }

  async resealWithSessionKey(tenant: string, vaultId: string, sessionKey: VaultSessionKey, input: PayloadInput,
    options: { now?: number; markServerAuth?: boolean } = {}): Promise<boolean> {
    return this.serial(tenant, vaultId, async () => {
      const record = this.readRecord(tenant, vaultId);
      const meta = this.readMeta(tenant, vaultId);
      if (!record || !meta || record.mode !== sessionKey.mode || !keyFits(sessionKey)) return false;
      const now = options.now ?? this.now();
      const payload = this.payload(input, now);
      try {
        this.writeRecord(tenant, vaultId, await this.encrypt(sessionKey, record.salt, payload, record.iterations));
      } catch {
        return false;
      }
      this.writeMeta(tenant, vaultId, { ...meta, sealedAt: payload.sealedAt, lastServerAuthAt: options.markServerAuth === false ? meta.lastServerAuthAt : now });
      return true;
    });
  }

  // ---- opening ----

  async unlockUser(tenant: string, vaultId: string, secret: string, options: AttemptOptions = {}): Promise<UnlockResult> {
    const record = this.readRecord(tenant, vaultId);
    if (!record || !this.readMeta(tenant, vaultId)) return { ok: false, reason: 'no-vault' };
    if (record.mode === 'aes-gcm' && !isSubtleCryptoAvailable()) return { ok: false, reason: 'unavailable' };
    return this.attempt(tenant, vaultId, options, async () => {
      // Read again under the lock: another tab may have sealed it anew meanwhile.
      const current = this.readRecord(tenant, vaultId);
      if (!current) return null;
      const sessionKey = await this.deriveKey(current.mode, secret, current.salt, current.iterations);
      const payload = await this.decrypt(sessionKey, current);
      return payload ? { payload, sessionKey } : null;
    });
  }

  async verifyPinOffline(tenant: string, vaultId: string, secret: string): Promise<AttemptResult<true>> {
    const result = await this.unlockUser(tenant, vaultId, secret, { isOnline: false });
    return result.ok ? { ok: true, value: true } : result;
  }

  /**
   * Counts one try of a secret against the vault's counter, lock and grace,
   * then runs `check` (null or false for a wrong secret). The older hashes go
   * through here too, so they share the count, the lock and the wipe.
   */
  attempt<T>(tenant: string, vaultId: string, options: AttemptOptions, check: () => Promise<T | null | false>): Promise<AttemptResult<T>> {
    return this.serial(tenant, vaultId, async () => {
      const now = options.now ?? this.now();
      let meta = this.readMeta(tenant, vaultId);
      if (!meta && options.counterFor) {
        meta = { userId: vaultId, username: options.counterFor.username, fullName: '', lastServerAuthAt: options.counterFor.lastServerAuthAt,
          sealedAt: 0, failedAttempts: 0, lockedUntil: 0 };
      }
      if (!meta) return { ok: false, reason: 'no-vault' };
      if (meta.failedAttempts >= VAULT_WIPE_AFTER_ATTEMPTS) {
        this.wipe(tenant, vaultId);
        return { ok: false, reason: 'no-vault', wiped: true };
      }
      if (meta.lockedUntil > now) return { ok: false, reason: 'locked', lockedUntil: meta.lockedUntil };
      if (!options.isOnline && now - meta.lastServerAuthAt > this.graceMs) return { ok: false, reason: 'expired' };

      // Stored as a failure before the derivation starts; a success takes it back.
      const failed = meta.failedAttempts + 1;
      const lockedUntil = failed >= VAULT_LOCK_AFTER_ATTEMPTS ? now + lockDurationMs(failed) : 0;
      this.writeMeta(tenant, vaultId, { ...meta, failedAttempts: failed, lockedUntil });

      let value: T | null | false;
      try {
        value = await check();
      } catch {
        value = null;
      }
      if (value !== null && value !== false) {
        this.writeMeta(tenant, vaultId, { ...(this.readMeta(tenant, vaultId) ?? meta), failedAttempts: 0, lockedUntil: 0 });
        return { ok: true, value };
      }
      if (failed >= VAULT_WIPE_AFTER_ATTEMPTS) {
        this.wipe(tenant, vaultId);
        return { ok: false, reason: 'no-vault', wiped: true };
      }
      if (lockedUntil) return { ok: false, reason: 'locked', lockedUntil };
      return { ok: false, reason: 'wrong-pin', attemptsLeft: VAULT_LOCK_AFTER_ATTEMPTS - failed };
    });
  }

  // ---- metadata ----

  hasVault(tenant: string, vaultId: string): boolean {
    return this.readRecord(tenant, vaultId) !== null && this.readMeta(tenant, vaultId) !== null;
  }

  getVaultMeta(tenant: string, vaultId: string): VaultMeta | null {
    return this.readMeta(tenant, vaultId);
  }

  listVaultUsers(tenant: string): VaultMeta[] {
    return this.listIds(tenant)
      .filter((id) => this.readRecord(tenant, id) !== null)
      .map((id) => this.readMeta(tenant, id))
      .filter((m): m is VaultMeta => m !== null);
  }

  markServerAuth(tenant: string, vaultId: string, at?: number): Promise<void> {
    return this.serial(tenant, vaultId, async () => {
      const meta = this.readMeta(tenant, vaultId);
      if (meta) this.writeMeta(tenant, vaultId, { ...meta, lastServerAuthAt: at ?? this.now() });
    });
  }

  wipeUserVault(tenant: string, vaultId: string): Promise<void> {
    return this.serial(tenant, vaultId, async () => this.wipe(tenant, vaultId));
  }

  async wipeTenantVaults(tenant: string): Promise<void> {
    await Promise.all(this.listIds(tenant).map((id) => this.wipeUserVault(tenant, id)));
    this.storage.remove(this.usersKey(tenant));
  }

  // ---- storage ----

  private vaultKey(tenant: string, id: string): string { return `${this.prefix}::vault::${tenant}::${id}`; }
  private metaKey(tenant: string, id: string): string { return `${this.prefix}::meta::${tenant}::${id}`; }
  private usersKey(tenant: string): string { return `${this.prefix}::users::${tenant}`; }

  private listIds(tenant: string): string[] {
    const ids = parse(this.storage.get(this.usersKey(tenant)));
    return Array.isArray(ids) ? ids.filter((id): id is string => typeof id === 'string') : [];
  }

  /** The sealed record, or null when it is missing or unreadable (bad JSON or Base64 counts as absent). */
  private readRecord(tenant: string, id: string): OpenRecord | null {
    const r = parse(this.storage.get(this.vaultKey(tenant, id))) as Partial<SealedRecord> | null;
    if (!r || typeof r !== 'object' || (r.mode !== 'aes-gcm' && r.mode !== 'hmac-stream')) return null;
    const salt = fromBase64(r.salt), iv = fromBase64(r.iv), data = fromBase64(r.data);
    if (!salt?.length || !iv?.length || !data) return null;
    const mac = r.mode === 'hmac-stream' ? fromBase64(r.mac) : null;
    if (r.mode === 'hmac-stream' && !mac) return null;
    const iterations = Number.isInteger(r.iterations) && (r.iterations as number) > 0 ? r.iterations as number : VAULT_PBKDF2_ITERATIONS;
    return { mode: r.mode, salt, iv, data, mac, iterations };
  }

  private writeRecord(tenant: string, id: string, record: SealedRecord): void {
    this.storage.set(this.vaultKey(tenant, id), JSON.stringify(record));
  }

  private readMeta(tenant: string, id: string): VaultMeta | null {
    const m = parse(this.storage.get(this.metaKey(tenant, id))) as Partial<VaultMeta> | null;
    if (!m || typeof m !== 'object') return null;
    const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
    return {
      userId: typeof m.userId === 'string' ? m.userId : id,
      username: typeof m.username === 'string' ? m.username : '',
      fullName: typeof m.fullName === 'string' ? m.fullName : '',
      lastServerAuthAt: num(m.lastServerAuthAt), sealedAt: num(m.sealedAt),
      failedAttempts: num(m.failedAttempts), lockedUntil: num(m.lockedUntil),
    };
  }

  private writeMeta(tenant: string, id: string, meta: VaultMeta): void {
    this.storage.set(this.metaKey(tenant, id), JSON.stringify(meta));
  }

  private wipe(tenant: string, id: string): void {
    this.storage.remove(this.vaultKey(tenant, id));
    this.storage.remove(this.metaKey(tenant, id));
    const ids = this.listIds(tenant).filter((x) => x !== id);
    if (ids.length) this.storage.set(this.usersKey(tenant), JSON.stringify(ids));
    else this.storage.remove(this.usersKey(tenant));
  }

  // ---- serialising ----

  /** One operation at a time per shop and vault: in this tab by a chain, across tabs by a Web Lock. */
  private serial<T>(tenant: string, id: string, fn: () => Promise<T>): Promise<T> {
    const name = `${this.prefix}::lock::${tenant}::${id}`;
    const run = () => (this.locks ? this.locks.request(name, { mode: 'exclusive' }, fn) as Promise<T> : fn());
    const previous = this.chains.get(name) ?? Promise.resolve();
    const next = previous.then(run, run);
    const tail = next.catch(() => undefined);
    this.chains.set(name, tail);
    void tail.then(() => { if (this.chains.get(name) === tail) this.chains.delete(name); });
    return next;
  }

  // ---- cryptography ----

  private sealMode(): VaultMode {
    return !this.forceFallback && isSubtleCryptoAvailable() ? 'aes-gcm' : 'hmac-stream';
  }

  private payload(input: PayloadInput, now: number): VaultPayload {
    return { access: input.access, refresh: input.refresh ?? '', user: input.user, sealedAt: input.sealedAt ?? now };
  }

  private async deriveKey(mode: VaultMode, secret: string, salt: Uint8Array, iterations: number): Promise<VaultSessionKey> {
    if (mode === 'hmac-stream') return { mode, key: await pbkdf2Sha256(secret, salt, iterations, 64) };
    const subtle = globalThis.crypto.subtle;
    const base = await subtle.importKey('raw', encoder.encode(secret), 'PBKDF2', false, ['deriveKey']);
    const key = await subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt: salt as BufferSource, iterations }, base,
      { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
    return { mode, key };
  }

  private async encrypt(sessionKey: VaultSessionKey, salt: Uint8Array, payload: VaultPayload, iterations: number): Promise<SealedRecord> {
    const iv = randomBytes(IV_BYTES);
    const plain = encoder.encode(JSON.stringify(payload));
    const base = { version: 2 as const, mode: sessionKey.mode, salt: toBase64(salt), iv: toBase64(iv), iterations };
    if (sessionKey.mode === 'aes-gcm') {
      const data = await globalThis.crypto.subtle.encrypt({ name: 'AES-GCM', iv: iv as BufferSource }, sessionKey.key, plain as BufferSource);
      return { ...base, data: toBase64(new Uint8Array(data)) };
    }
    const data = xorStream(sessionKey.key.subarray(0, 32), iv, plain);
    return { ...base, data: toBase64(data), mac: toBase64(hmacSha256(sessionKey.key.subarray(32, 64), concat(salt, iv, data))) };
  }

  private async decrypt(sessionKey: VaultSessionKey, record: OpenRecord): Promise<VaultPayload | null> {
    let plain: Uint8Array;
    if (sessionKey.mode === 'aes-gcm') {
      try {
        plain = new Uint8Array(await globalThis.crypto.subtle.decrypt({ name: 'AES-GCM', iv: record.iv as BufferSource }, sessionKey.key, record.data as BufferSource));
      } catch {
        return null;
      }
    } else {
      const mac = hmacSha256(sessionKey.key.subarray(32, 64), concat(record.salt, record.iv, record.data));
      if (!record.mac || !constantTimeEqual(mac, record.mac)) return null;
      plain = xorStream(sessionKey.key.subarray(0, 32), record.iv, record.data);
    }
    const payload = parse(decoder.decode(plain)) as Partial<VaultPayload> | null;
    if (!payload || typeof payload.access !== 'string' || !payload.user || typeof payload.user !== 'object') return null;
    return { access: payload.access, refresh: typeof payload.refresh === 'string' ? payload.refresh : '', user: payload.user, sealedAt: Number(payload.sealedAt) || 0 };
  }
}

function keyFits(sessionKey: VaultSessionKey): boolean {
  if (sessionKey.mode === 'hmac-stream') return sessionKey.key instanceof Uint8Array && sessionKey.key.length === 64;
  const algorithm = sessionKey.key?.algorithm as AesKeyAlgorithm | undefined;
  return algorithm?.name === 'AES-GCM' && algorithm.length === 256;
}

/** Data XOR the stream SHA-256(key || iv || block number, 4 bytes big-endian). */
function xorStream(key: Uint8Array, iv: Uint8Array, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(data.length);
  const input = new Uint8Array(key.length + iv.length + 4);
  input.set(key);
  input.set(iv, key.length);
  const view = new DataView(input.buffer);
  for (let block = 0; block * 32 < data.length; block++) {
    view.setUint32(key.length + iv.length, block);
    const stream = sha256(input);
    for (let i = 0; i < 32 && block * 32 + i < data.length; i++) out[block * 32 + i] = data[block * 32 + i] ^ stream[i];
  }
  return out;
}

function concat(...parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let offset = 0;
  for (const p of parts) {
    out.set(p, offset);
    offset += p.length;
  }
  return out;
}

const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

/** The bytes of a Base64 text, or null for anything that is not one. */
function fromBase64(value: unknown): Uint8Array | null {
  return typeof value === 'string' && BASE64.test(value) ? base64ToBytes(value) : null;
}

function parse(raw: string | null): unknown {
  if (raw === null) return null;
  try { return JSON.parse(raw); } catch { return null; }
}
