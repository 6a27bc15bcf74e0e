import { Injector, Provider, inject } from '@angular/core';
import { OFFLINE_VAULT, OfflineVault } from '../../core/session/offline-vault';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { LOCAL_DATABASE } from '../store/local-database';

/**
 * The device's vault over the page's local storage, with the older hashes of
 * the local store. Its code (key derivation, ciphers) is not in the frame's
 * first load: it comes with the sign-in screen, and otherwise at its first use
 * (the session's reseal once the user is read).
 */
export function provideOfflineVault(): Provider {
  return {
    provide: OFFLINE_VAULT,
    useFactory: () => {
      const store = inject(LOCAL_STORE);
      const injector = inject(Injector);
      return vaultOnFirstUse(async () => {
        const [{ DeviceVault }, { MultiUserAuthVault }] = await Promise.all([import('./device-vault'), import('./multi-user-auth-vault')]);
        return new DeviceVault({
          vault: new MultiUserAuthVault({ storage: store }),
          store,
          legacy: () => injector.get(LOCAL_DATABASE).table('authCredentials'),
        });
      });
    },
  };
}

/**
 * A vault built by `load` when first asked for anything (a load that fails is
 * tried again at the next use); until then it holds no session keys to clear.
 */
export function vaultOnFirstUse(load: () => Promise<OfflineVault>): OfflineVault {
  let loading: Promise<OfflineVault> | null = null;
  const vault = () => (loading ??= load().catch((error: unknown) => {
    loading = null;
    throw error;
  }));
  return {
    passwordLogin: (username, password) => vault().then((v) => v.passwordLogin(username, password)),
    quickLogin: (userId, pin) => vault().then((v) => v.quickLogin(userId, pin)),
    verifyPin: (userId, pin) => vault().then((v) => v.verifyPin(userId, pin)),
    sealAfterPasswordLogin: (username, password, session) => vault().then((v) => v.sealAfterPasswordLogin(username, password, session)),
    sealAfterQuickLogin: (pin, session) => vault().then((v) => v.sealAfterQuickLogin(pin, session)),
    resealActive: (session) => vault().then((v) => v.resealActive(session)),
    // Queued behind a load under way, so that a sign-in asked for after this keeps its keys.
    clearSessionKeys: () => void loading?.then((v) => v.clearSessionKeys(), () => undefined),
  };
}
