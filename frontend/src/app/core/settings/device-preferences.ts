import { KeyValueStore } from '../storage/web-storage';

export type PosInterface = 'standard' | 'supermarket';

/** This device's preferred till ("standard" unless "supermarket" is stored). */
export function posInterface(store: KeyValueStore): PosInterface {
  return store.get('posInterface') === 'supermarket' ? 'supermarket' : 'standard';
}
