import { IDBKeyRange } from 'fake-indexeddb';

// A browser holds IndexedDB's key ranges as a global; tests open their databases on fake-indexeddb, whose ranges these are.
globalThis.IDBKeyRange ??= IDBKeyRange;
