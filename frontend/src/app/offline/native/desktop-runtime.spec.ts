import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { isNativePbkdf2Registered, registerNativePbkdf2 } from '../vault/crypto';
import { desktopDbName } from './db-name';
import { LOCAL_COPY_DAMAGED, LOCAL_COPY_DAMAGED_DETAIL, initDesktopNativeRuntime } from './desktop-runtime';
import { NativeInvoke } from '../../core/platform/native-invoke';

const g = globalThis as Record<string, unknown>;

function fakeInvoke(answers: Record<string, unknown> = {}) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
    calls.push([cmd, args]);
    const a = answers[cmd];
    if (a instanceof Error) throw a.message;
    return a ?? null;
  }) as unknown as NativeInvoke;
  return { calls, invoke };
}

function hide(doc: Document, state: 'hidden' | 'visible'): void {
  Object.defineProperty(doc, 'visibilityState', { configurable: true, get: () => state });
  doc.dispatchEvent(new Event('visibilitychange'));
}

describe('initDesktopNativeRuntime', () => {
  beforeEach(() => {
    registerNativePbkdf2(null);
    localStorage.clear();
  });
  afterEach(() => {
    delete g['__KESTO_FORCE_DESKTOP__'];
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
  });

  it('does nothing in web mode', async () => {
    const result = await initDesktopNativeRuntime({});
    expect(result).toMatchObject({ pbkdf2Registered: false, healthReport: null, rebootstrapTriggered: false });
    expect(isNativePbkdf2Registered()).toBe(false);
  });

  it('does nothing when told the desktop is forced but no bridge exists and none is injected', async () => {
    g['__KESTO_FORCE_DESKTOP__'] = true;
    expect((await initDesktopNativeRuntime({ invokeFn: null })).pbkdf2Registered).toBe(false);
  });

  it('registers PBKDF2, checks health on the shop\'s database and checkpoints once per 30 s of hiding', async () => {
    localStorage.setItem('kesto_desktop_tenant_host', 'my-shop:8000');
    const { calls, invoke } = fakeInvoke({ db_health_check: { ok: true } });
    let now = 1_000_000;
    const result = await initDesktopNativeRuntime({ invokeFn: invoke, now: () => now });
    const db = desktopDbName('my_shop_8000');
    expect(db).toBe('sqlite:kesto_web_my_shop_8000.db');
    expect(result).toMatchObject({ pbkdf2Registered: true, healthReport: { ok: true }, rebootstrapTriggered: false });
    expect(isNativePbkdf2Registered()).toBe(true);
    expect(calls).toEqual([['db_health_check', { dbName: db }]]);

    hide(document, 'hidden');
    now += 10_000;
    hide(document, 'visible');
    hide(document, 'hidden');
    expect(calls.filter(([c]) => c === 'db_wal_checkpoint')).toEqual([['db_wal_checkpoint', { dbName: db, truncate: false }]]);
    now += 30_000;
    hide(document, 'hidden');
    expect(calls.filter(([c]) => c === 'db_wal_checkpoint')).toHaveLength(2);

    window.dispatchEvent(new Event('pagehide'));
    await vi.waitFor(() => expect(calls.at(-1)).toEqual(['db_close', { dbName: db }]));
    expect(calls.at(-2)).toEqual(['db_wal_checkpoint', { dbName: db, truncate: true }]);

    result.cleanup();
    const before = calls.length;
    now += 60_000;
    hide(document, 'hidden');
    window.dispatchEvent(new Event('beforeunload'));
    expect(calls.length).toBe(before);
  });

  it('checkpoints and closes the database of the shop chosen after the start, not the one of the start', async () => {
    const { calls, invoke } = fakeInvoke();
    const result = await initDesktopNativeRuntime({ invokeFn: invoke });
    expect(calls[0]).toEqual(['db_health_check', { dbName: 'sqlite:kesto_web_unset.db' }]);
    localStorage.setItem('kesto_desktop_tenant_host', 'shop.example.com');
    const chosen = 'sqlite:kesto_web_shop_example_com.db';

    hide(document, 'hidden');
    expect(calls.at(-1)).toEqual(['db_wal_checkpoint', { dbName: chosen, truncate: false }]);
    window.dispatchEvent(new Event('pagehide'));
    await vi.waitFor(() => expect(calls.at(-1)).toEqual(['db_close', { dbName: chosen }]));
    expect(calls.at(-2)).toEqual(['db_wal_checkpoint', { dbName: chosen, truncate: true }]);
    result.cleanup();
  });

  it('keeps a PBKDF2 already registered and closes even when the truncating checkpoint fails', async () => {
    registerNativePbkdf2(async () => 'x');
    const { calls, invoke } = fakeInvoke({ db_wal_checkpoint: new Error('SQLite checkpoint failed: busy') });
    const result = await initDesktopNativeRuntime({ invokeFn: invoke });
    expect(result.pbkdf2Registered).toBe(false);
    window.dispatchEvent(new Event('beforeunload'));
    await vi.waitFor(() => expect(calls.at(-1)?.[0]).toBe('db_close'));
    result.cleanup();
  });

  it('rebuilds the mirror when the health report asks, through the data layer\'s own name', async () => {
    const { invoke } = fakeInvoke({ db_health_check: { needs_rebootstrap: true } });
    const mirrorSync = { handleCorruptionRebootstrap: vi.fn(async () => undefined) };
    const db = { getDesktopDbName: () => 'sqlite:kesto_web_custom.db', ensureDesktopDbReady: vi.fn(async () => { throw new Error('later'); }) };
    const result = await initDesktopNativeRuntime({ invokeFn: invoke, mirrorSync, db });
    expect(result.rebootstrapTriggered).toBe(true);
    expect(result.healthReport).toEqual({ needs_rebootstrap: true });
    expect(mirrorSync.handleCorruptionRebootstrap).toHaveBeenCalledOnce();
    expect(db.ensureDesktopDbReady).toHaveBeenCalledOnce();
    expect(vi.mocked(invoke).mock.calls[0][1]).toEqual({ dbName: 'sqlite:kesto_web_custom.db' });
    result.cleanup();
  });

  it('uses nothing of a damaged database that stayed in place and tells the user so', async () => {
    const report = { ok: false, needs_rebootstrap: true, corrupt_backup_path: null, quarantine_failed: true };
    const { calls, invoke } = fakeInvoke({ db_health_check: report });
    const mirrorSync = { handleCorruptionRebootstrap: vi.fn(async () => undefined) };
    const db = { ensureDesktopDbReady: vi.fn(async () => undefined), refuseDamagedDesktopDb: vi.fn() };
    const notices = { show: vi.fn(() => 'n1') };
    const result = await initDesktopNativeRuntime({ invokeFn: invoke, mirrorSync, db, notices });
    expect(result).toMatchObject({ localCopyDamaged: true, rebootstrapTriggered: false, healthReport: report });
    expect(mirrorSync.handleCorruptionRebootstrap).not.toHaveBeenCalled();
    expect(db.ensureDesktopDbReady).not.toHaveBeenCalled();
    expect(db.refuseDamagedDesktopDb).toHaveBeenCalledWith(LOCAL_COPY_DAMAGED);
    expect(notices.show).toHaveBeenCalledWith('error', LOCAL_COPY_DAMAGED, LOCAL_COPY_DAMAGED_DETAIL, 0);
    expect(calls.map(([c]) => c)).toEqual(['db_health_check']);
    result.cleanup();
  });

  it('swallows a failed health check', async () => {
    const { invoke } = fakeInvoke({ db_health_check: new Error('Command db_health_check is not built yet') });
    const result = await initDesktopNativeRuntime({ invokeFn: invoke });
    expect(result).toMatchObject({ healthReport: null, rebootstrapTriggered: false, pbkdf2Registered: true });
    result.cleanup();
  });

  it('triggers nothing for a report without the flag, and names the database "unset" without a shop', async () => {
    const { invoke } = fakeInvoke({ db_health_check: { needs_rebootstrap: 'yes' } });
    const result = await initDesktopNativeRuntime({ invokeFn: invoke });
    expect(result.rebootstrapTriggered).toBe(false);
    expect(vi.mocked(invoke).mock.calls[0][1]).toEqual({ dbName: 'sqlite:kesto_web_unset.db' });
    result.cleanup();
  });
});
