import { loadLocalStore } from '../app/offline/store/local-database';

// The application loads its store's code before it starts; tests inject the store of either kind.
await Promise.all([loadLocalStore('web'), loadLocalStore('desktop')]);
