import { describe, expect, it } from 'vitest';
import type { SessionUser } from '../../core/session/user';
import { emptyVault } from './device-vault';
import { OfflineSession, OfflineVault } from '../../core/session/offline-vault';
import { vaultOnFirstUse } from './offline-vault';

const session: OfflineSession = { access: 't', user: { id: 7, username: 'cashier' } as SessionUser };

/** A vault that writes down each call it answers. */
function recordingVault(calls: string[]): OfflineVault {
  return {
    ...emptyVault,
    quickLogin: async () => (calls.push('quickLogin'), session),
    verifyPin: async () => (calls.push('verifyPin'), 'ok'),
    sealAfterQuickLogin: async () => void calls.push('sealAfterQuickLogin'),
    clearSessionKeys: () => void calls.push('clearSessionKeys'),
  };
}

describe('the vault loaded on first use', () => {
  it('loads once, at the first call, and runs the calls in the order they were asked', async () => {
    const calls: string[] = [];
    let loads = 0;
    let loaded!: (v: OfflineVault) => void;
    const vault = vaultOnFirstUse(() => (loads++, new Promise((resolve) => (loaded = resolve))));
    vault.clearSessionKeys();
    expect(loads).toBe(0);

    const login = vault.quickLogin(7, '1234');
    vault.clearSessionKeys();
    const sealed = vault.sealAfterQuickLogin('1234', session);
    loaded(recordingVault(calls));
    expect(await login).toBe(session);
    await sealed;
    expect(await vault.verifyPin(7, '1234')).toBe('ok');
    expect(loads).toBe(1);
    expect(calls).toEqual(['quickLogin', 'clearSessionKeys', 'sealAfterQuickLogin', 'verifyPin']);
  });

  it('tries a failed load again at the next use', async () => {
    const calls: string[] = [];
    const answers = [() => Promise.reject(new Error('chunk not reachable')), () => Promise.resolve(recordingVault(calls))];
    const vault = vaultOnFirstUse(() => answers.shift()!());
    await expect(vault.verifyPin(7, '1234')).rejects.toThrow('chunk not reachable');
    vault.clearSessionKeys();
    expect(await vault.verifyPin(7, '1234')).toBe('ok');
    expect(calls).toEqual(['verifyPin']);
  });
});
