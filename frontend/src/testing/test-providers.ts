import { provideOfflineVault } from '../app/offline/vault/offline-vault';

// What the application provides at its start and every test's injector needs too.
export default [provideOfflineVault()];
