import { afterEach, describe, expect, it, vi } from 'vitest';
import { KeyValueStore, memoryStore } from '../../core/storage/web-storage';
import { MultiUserAuthVault, OFFLINE_GRACE_MS, VaultOptions } from './multi-user-auth-vault';

const T = 'shop_a';
const user = { id: 7, username: 'cashier', full_name: 'أمل' };
const tokens = { access: 'acc-1', refresh: 'ref-1', user };
const MIN = 60_000;

/** Exclusive locks shared by several vaults over one storage, as tabs share the browser's. */
function sharedLocks(): LockManager {
  const tails = new Map<string, Promise<unknown>>();
  return {
    request: (name: string, _opts: unknown, fn: () => Promise<unknown>) => {
      const run = (tails.get(name) ?? Promise.resolve()).then(fn, fn);
      tails.set(name, run.catch(() => undefined));
      return run;
    },
  } as unknown as LockManager;
}

function setup(options: VaultOptions = {}) {
  let now = Date.UTC(2026, 0, 1);
  const storage = options.storage ?? memoryStore();
  const vault = new MultiUserAuthVault({ storage, iterations: 1000, now: () => now, locks: null, ...options });
  return { vault, storage, advance: (ms: number) => { now += ms; }, at: () => now };
}

afterEach(() => vi.unstubAllGlobals());

describe('MultiUserAuthVault', () => {
  it('seals the tokens where only the secret opens them, and keeps no key in storage', async () => {
    const { vault, storage } = setup();
    const sealed = await vault.sealUser(T, '7', '2222', tokens);
    expect(sealed.mode).toBe('aes-gcm');
    expect(sealed.sessionKey.mode === 'aes-gcm' && sealed.sessionKey.key.extractable).toBe(false);
    expect(storage.keys().sort()).toEqual([
      'kesto_auth_vault_v2::meta::shop_a::7', 'kesto_auth_vault_v2::users::shop_a', 'kesto_auth_vault_v2::vault::shop_a::7']);
    const record = JSON.parse(storage.get('kesto_auth_vault_v2::vault::shop_a::7')!);
    expect(record).toMatchObject({ version: 2, mode: 'aes-gcm', iterations: 1000 });
    expect(JSON.stringify(record)).not.toContain('acc-1');
    expect(vault.listVaultUsers(T)).toEqual([expect.objectContaining({ userId: '7', username: 'cashier', fullName: 'أمل', failedAttempts: 0 })]);

    const opened = await vault.unlockUser(T, '7', '2222');
    expect(opened.ok && opened.value.payload).toMatchObject({ access: 'acc-1', refresh: 'ref-1', user });
    expect(await vault.unlockUser(T, '7', '2223')).toEqual({ ok: false, reason: 'wrong-pin', attemptsLeft: 4 });
    expect(await vault.unlockUser('shop_b', '7', '2222')).toEqual({ ok: false, reason: 'no-vault' });
  });

  it('locks for 1, 2, 4, 8 and 15 minutes from the 5th wrong secret and wipes at the 10th', async () => {
    const { vault, advance, at } = setup();
    await vault.sealUser(T, '7', '2222', tokens);
    const seen: unknown[] = [];
    for (let i = 1; i <= 10; i++) {
      const r = await vault.unlockUser(T, '7', '0000');
      seen.push(r.ok ? 'ok' : { ...r, lockedUntil: r.lockedUntil === undefined ? undefined : (r.lockedUntil - at()) / MIN });
      if (!r.ok && r.lockedUntil) advance(r.lockedUntil - at() + 1);
    }
    expect(seen).toEqual([
      { ok: false, reason: 'wrong-pin', attemptsLeft: 4, lockedUntil: undefined },
      { ok: false, reason: 'wrong-pin', attemptsLeft: 3, lockedUntil: undefined },
      { ok: false, reason: 'wrong-pin', attemptsLeft: 2, lockedUntil: undefined },
      { ok: false, reason: 'wrong-pin', attemptsLeft: 1, lockedUntil: undefined },
      ...[1, 2, 4, 8, 15].map((m) => ({ ok: false, reason: 'locked', lockedUntil: m })),
      { ok: false, reason: 'no-vault', wiped: true, lockedUntil: undefined },
    ]);
    expect(vault.hasVault(T, '7')).toBe(false);
    expect(vault.listVaultUsers(T)).toEqual([]);
    expect(await vault.unlockUser(T, '7', '2222')).toEqual({ ok: false, reason: 'no-vault' });
  });

  it('refuses the right secret during a lock and resets the count after it', async () => {
    const { vault, advance } = setup();
    await vault.sealUser(T, '7', '2222', tokens);
    for (let i = 0; i < 5; i++) await vault.unlockUser(T, '7', '0000');
    expect(await vault.unlockUser(T, '7', '2222')).toMatchObject({ ok: false, reason: 'locked' });
    advance(MIN + 1);
    expect((await vault.unlockUser(T, '7', '2222')).ok).toBe(true);
    expect(vault.getVaultMeta(T, '7')).toMatchObject({ failedAttempts: 0, lockedUntil: 0 });
    expect(await vault.unlockUser(T, '7', '0000')).toMatchObject({ reason: 'wrong-pin', attemptsLeft: 4 });
  });

  it.each([
    [OFFLINE_GRACE_MS, false, true],
    [OFFLINE_GRACE_MS + 1, false, false],
    [OFFLINE_GRACE_MS + 1, true, true],
  ])('%i ms after the last online confirmation, online %s: opens %s', async (elapsed, isOnline, opens) => {
    const { vault, advance } = setup();
    await vault.sealUser(T, '7', '2222', tokens);
    advance(elapsed);
    const r = await vault.unlockUser(T, '7', '2222', { isOnline });
    expect(r.ok ? 'ok' : r.reason).toBe(opens ? 'ok' : 'expired');
  });

  it('opens a record sealed without Web Crypto where Web Crypto exists, and reports a browser-sealed one unavailable without it', async () => {
    const storage = memoryStore();
    const fallback = setup({ storage, forceFallbackCrypto: true }).vault;
    const sealed = await fallback.sealUser(T, '7', '2222', tokens);
    expect(sealed.mode).toBe('hmac-stream');
    const record = JSON.parse(storage.get('kesto_auth_vault_v2::vault::shop_a::7')!);
    expect(record.mac).toBeTypeOf('string');
    const browser = setup({ storage }).vault;
    expect(await browser.unlockUser(T, '7', '0000')).toMatchObject({ reason: 'wrong-pin' });
    const opened = await browser.unlockUser(T, '7', '2222');
    expect(opened.ok && opened.value.payload.access).toBe('acc-1');

    await browser.sealUser(T, '8', '1111', { ...tokens, user: { id: 8, username: 'admin' } });
    vi.stubGlobal('isSecureContext', false);
    expect(await browser.unlockUser(T, '8', '1111')).toEqual({ ok: false, reason: 'unavailable' });
  });

  it('re-seals fresh tokens with the session key, renewing the grace unless told not to', async () => {
    for (const forceFallbackCrypto of [false, true]) {
      const { vault, advance, at } = setup({ forceFallbackCrypto });
      const { sessionKey } = await vault.sealUser(T, '7', '2222', tokens);
      advance(10 * MIN);
      expect(await vault.resealWithSessionKey(T, '7', sessionKey, { access: 'acc-2', user }, { markServerAuth: false })).toBe(true);
      expect(vault.getVaultMeta(T, '7')!.lastServerAuthAt).toBe(at() - 10 * MIN);
      expect(await vault.resealWithSessionKey(T, '7', sessionKey, { access: 'acc-3', refresh: 'ref-3', user })).toBe(true);
      expect(vault.getVaultMeta(T, '7')).toMatchObject({ lastServerAuthAt: at(), sealedAt: at() });
      const opened = await vault.unlockUser(T, '7', '2222');
      expect(opened.ok && opened.value.payload).toMatchObject({ access: 'acc-3', refresh: 'ref-3' });
      const otherMode = forceFallbackCrypto ? (await setup().vault.sealUser(T, '9', 'x', tokens)).sessionKey : { mode: 'hmac-stream' as const, key: new Uint8Array(64) };
      for (const wrongKey of [{ mode: 'hmac-stream' as const, key: new Uint8Array(32) }, otherMode]) {
        expect(await vault.resealWithSessionKey(T, '7', wrongKey, tokens)).toBe(false);
      }
      expect((await vault.unlockUser(T, '7', '2222')).ok).toBe(true);
    }
  });

  it('counts a try before the key is derived: a reload in the middle keeps it counted', async () => {
    const storage = memoryStore();
    const first = setup({ storage }).vault;
    await first.sealUser(T, '7', '2222', tokens);
    void first.attempt(T, '7', {}, () => new Promise<null>(() => undefined));
    await vi.waitFor(() => expect(JSON.parse(storage.get('kesto_auth_vault_v2::meta::shop_a::7')!).failedAttempts).toBe(1));
    const afterReload = setup({ storage }).vault;
    expect(await afterReload.unlockUser(T, '7', '0000')).toMatchObject({ reason: 'wrong-pin', attemptsLeft: 3 });
  });

  it('gives parallel tabs one try each, never the same count twice', async () => {
    const storage = memoryStore();
    const locks = sharedLocks();
    const tabA = setup({ storage, locks }).vault;
    const tabB = setup({ storage, locks }).vault;
    await tabA.sealUser(T, '7', '2222', tokens);
    const results = await Promise.all([1, 2, 3, 4, 5, 6].map((i) => (i % 2 ? tabA : tabB).unlockUser(T, '7', `x${i}`)));
    expect(results.map((r) => (r.ok ? 'ok' : r.attemptsLeft ?? r.reason))).toEqual([4, 3, 2, 1, 'locked', 'locked']);
    expect(failedCount(storage)).toBe(5);
  });

  it.each<[string, (s: KeyValueStore) => void]>([
    ['bad Base64 in the salt', (s) => patchRecord(s, { salt: '***' })],
    ['bad Base64 in the data', (s) => patchRecord(s, { data: 'ab=c' })],
    ['no IV', (s) => patchRecord(s, { iv: undefined })],
    ['an unknown mode', (s) => patchRecord(s, { mode: 'rot13' })],
    ['a record that is not JSON', (s) => s.set('kesto_auth_vault_v2::vault::shop_a::7', '{')],
    ['no metadata', (s) => s.remove('kesto_auth_vault_v2::meta::shop_a::7')],
  ])('a vault with %s counts as absent and costs no try', async (_label, spoil) => {
    const { vault, storage } = setup();
    await vault.sealUser(T, '7', '2222', tokens);
    spoil(storage);
    expect(await vault.unlockUser(T, '7', '2222')).toEqual({ ok: false, reason: 'no-vault' });
    expect(vault.hasVault(T, '7')).toBe(false);
  });

  it('lets secrets checked without a sealed record share the count, lock and grace', async () => {
    const { vault, advance } = setup();
    const legacy = { username: 'cashier', lastServerAuthAt: Date.UTC(2026, 0, 1) };
    for (let i = 0; i < 4; i++) await vault.attempt(T, 'pwd:cashier', { counterFor: legacy }, async () => false);
    expect(await vault.attempt(T, 'pwd:cashier', { counterFor: legacy }, async () => false)).toMatchObject({ reason: 'locked' });
    expect(await vault.attempt(T, 'pwd:cashier', { counterFor: legacy }, async () => true)).toMatchObject({ reason: 'locked' });
    advance(OFFLINE_GRACE_MS + 1);
    expect(await vault.attempt(T, 'pwd:cashier', { counterFor: legacy }, async () => true)).toEqual({ ok: false, reason: 'expired' });
    expect(await vault.attempt(T, 'pwd:cashier', { isOnline: true, counterFor: legacy }, async () => 'yes')).toEqual({ ok: true, value: 'yes' });
    expect(await vault.attempt(T, 'pwd:nobody', {}, async () => true)).toEqual({ ok: false, reason: 'no-vault' });
  });
});

function patchRecord(s: KeyValueStore, patch: Record<string, unknown>): void {
  const key = 'kesto_auth_vault_v2::vault::shop_a::7';
  s.set(key, JSON.stringify({ ...JSON.parse(s.get(key)!), ...patch }));
}

function failedCount(s: KeyValueStore): number {
  return JSON.parse(s.get('kesto_auth_vault_v2::meta::shop_a::7')!).failedAttempts;
}
