import { InjectionToken } from '@angular/core';
import { KeyValueStore, local, session } from './web-storage';

/** The page's local storage (a memory store in tests). */
export const LOCAL_STORE = new InjectionToken<KeyValueStore>('LOCAL_STORE', { factory: () => local });

/** The page's session storage. */
export const SESSION_STORE = new InjectionToken<KeyValueStore>('SESSION_STORE', { factory: () => session });
