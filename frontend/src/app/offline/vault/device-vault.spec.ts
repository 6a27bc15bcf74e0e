import { describe, expect, it } from 'vitest';
import { SessionKeys } from '../../core/session/session-keys';
import { memoryStore } from '../../core/storage/web-storage';
import type { Collection, Doc } from '../store/collection';
import { pbkdf2Sha256Hex } from './crypto';
import { DeviceVault, VaultMessages } from './device-vault';
import { MultiUserAuthVault, OFFLINE_GRACE_MS } from './multi-user-auth-vault';

const cashier = { id: 7, username: 'Cashier', full_name: 'أمل', has_quick_pin: true };
const online = { access: 'server-access', refresh: 'server-refresh', user: cashier };

function legacyTable(rows: Doc[]) {
  const table = {
    rows,
    toArray: async () => [...table.rows],
    bulkDelete: async (keys: unknown[]) => { table.rows = table.rows.filter((r) => !keys.includes(r['user_id'])); },
  };
  return table;
}

function setup(rows: Doc[] = [], storage = memoryStore()) {
  let now = Date.UTC(2026, 2, 1);
  const legacy = legacyTable(rows);
  const make = () => new DeviceVault({
    vault: new MultiUserAuthVault({ storage, iterations: 1000, now: () => now, locks: null }),
    store: storage,
    legacy: () => legacy as unknown as Collection,
    tenant: () => 'shop',
    now: () => now,
  });
  return { device: make(), reload: make, storage, legacy, advance: (ms: number) => { now += ms; }, at: () => now };
}

async function legacyRecord(fields: { password?: string; pin?: string }, updatedAt: number): Promise<Doc> {
  const record: Doc = { user_id: 7, username: 'cashier', user_data: cashier, updated_at: updatedAt };
  if (fields.password) Object.assign(record, { password_salt: 'a'.repeat(32), password_hash: await pbkdf2Sha256Hex(fields.password, 'a'.repeat(32)) });
  if (fields.pin) Object.assign(record, { pin_salt: 'b'.repeat(32), pin_hash: await pbkdf2Sha256Hex(fields.pin, 'b'.repeat(32)) });
  return record;
}

const message = (p: Promise<unknown>) => p.then(() => 'signed in', (e: Error) => e.message);

describe('DeviceVault', () => {
  it('signs in offline with the sealed server tokens, by password and by quick code', async () => {
    const { device, legacy, storage } = setup();
    await device.sealAfterPasswordLogin(' CASHIER ', 'cashier1234', online);
    await device.sealAfterQuickLogin('2222', online);
    expect(await device.passwordLogin('cashier', 'cashier1234')).toEqual({ ...online, vaultUnlocked: true });
    expect(await device.quickLogin(7, '2222')).toEqual({ ...online, vaultUnlocked: true });
    expect(await message(device.passwordLogin('cashier', 'nope'))).toBe(VaultMessages.wrongPassword);
    expect(await message(device.quickLogin(7, '0000'))).toBe(VaultMessages.wrongPin);
    // Nothing of the older kind is written, and no key is kept outside memory.
    expect(legacy.rows).toEqual([]);
    expect(storage.keys().filter((k) => !k.startsWith('kesto_auth_vault_v2::'))).toEqual([]);
  });

  it.each([
    ['an offline token', { ...online, access: 'offline-token-7-1' }],
    ['no access token', { ...online, access: '' }],
  ])('keeps no vault for %s', async (_label, session) => {
    const { device } = setup();
    await device.sealAfterQuickLogin('2222', session);
    expect(await message(device.quickLogin(7, '2222'))).toBe(VaultMessages.noSavedCredentials);
  });

  it('locks at the 5th wrong code, wipes at the 10th together with the older hashes, then has nothing saved', async () => {
    const { device, legacy, advance } = setup([await legacyRecord({ pin: '2222', password: 'cashier1234' }, Date.UTC(2026, 2, 1))]);
    await device.sealAfterQuickLogin('2222', online);
    const texts: string[] = [];
    for (let i = 0; i < 10; i++) {
      texts.push(await message(device.quickLogin(7, '9999')));
      advance(16 * 60_000);
    }
    expect(texts).toEqual([...Array(4).fill(VaultMessages.wrongPin), ...Array(5).fill(VaultMessages.pinLocked), VaultMessages.wiped]);
    expect(legacy.rows).toEqual([]);
    expect(await message(device.quickLogin(7, '2222'))).toBe(VaultMessages.noSavedCredentials);
  });

  it('lets the older hashes share the count, the lock, the wipe and the 30 days', async () => {
    const start = Date.UTC(2026, 2, 1);
    const { device, legacy, advance } = setup([await legacyRecord({ password: 'cashier1234' }, start)]);
    const ok = await device.passwordLogin('Cashier', 'cashier1234');
    expect(ok.access).toMatch(/^offline-token-7-\d+$/);
    expect(ok).toMatchObject({ refresh: null, user: cashier });
    expect(ok.vaultUnlocked).toBeUndefined();

    const texts: string[] = [];
    for (let i = 0; i < 5; i++) texts.push(await message(device.passwordLogin('cashier', 'wrong')));
    texts.push(await message(device.passwordLogin('cashier', 'cashier1234')));
    expect(texts).toEqual([...Array(4).fill(VaultMessages.wrongPassword), VaultMessages.passwordLocked, VaultMessages.passwordLocked]);

    advance(OFFLINE_GRACE_MS + 1);
    expect(await message(device.passwordLogin('cashier', 'cashier1234'))).toBe(VaultMessages.expired);
    expect(legacy.rows).toHaveLength(1);
  });

  it('asks for an online sign-in when the older record has no code salt', async () => {
    const { device } = setup([await legacyRecord({ password: 'cashier1234' }, Date.UTC(2026, 2, 1))]);
    expect(await message(device.quickLogin(7, '2222'))).toBe(VaultMessages.pinNeedsUpdate);
    expect(await message(device.quickLogin(8, '2222'))).toBe(VaultMessages.noSavedCredentials);
  });

  it('re-seals fresh tokens in the tab that holds the key; after a reload only renews the online confirmation', async () => {
    const { device, reload, storage, advance, at } = setup();
    storage.set(SessionKeys.user, JSON.stringify(cashier));
    await device.sealAfterQuickLogin('2222', online);
    advance(60_000);
    await device.resealActive({ ...online, access: 'second-access' });
    expect((await device.quickLogin(7, '2222')).access).toBe('second-access');

    const afterReload = reload();
    advance(60_000);
    await afterReload.resealActive({ ...online, access: 'third-access' });
    const meta = JSON.parse(storage.get('kesto_auth_vault_v2::meta::shop::7')!);
    expect(meta.lastServerAuthAt).toBe(at());
    expect((await afterReload.quickLogin(7, '2222')).access).toBe('second-access');

    device.clearSessionKeys();
    await device.resealActive({ ...online, access: 'fourth-access' });
    expect((await device.quickLogin(7, '2222')).access).toBe('second-access');
  });

  it('confirms the current user offline by the code vault, the password vault or the older hash', async () => {
    const { device, storage } = setup([await legacyRecord({ pin: '3333' }, Date.UTC(2026, 2, 1))]);
    storage.set(SessionKeys.user, JSON.stringify(cashier));
    expect(await device.verifyPin(7, '3333')).toBe('ok');
    expect(await device.verifyPin(7, '0000')).toBe('wrong');
    await device.sealAfterQuickLogin('2222', online);
    expect(await device.verifyPin(7, '2222')).toBe('ok');
    storage.set(SessionKeys.user, JSON.stringify({ ...cashier, has_quick_pin: false }));
    await device.sealAfterPasswordLogin('cashier', 'cashier1234', online);
    expect(await device.verifyPin(7, 'cashier1234')).toBe('ok');
    expect(await device.verifyPin(7, '2222')).toBe('wrong');
    expect(await device.verifyPin(9, '2222')).toBe('unavailable');
  });
});
