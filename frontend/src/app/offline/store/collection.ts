/** The collection interface screens use, the same on the browser database and on the desktop store. */
export type Doc = Record<string, unknown>;
export type Key = string | number;

export interface Query<T extends Doc = Doc> {
  toArray(): Promise<T[]>;
  first(): Promise<T | undefined>;
  count(): Promise<number>;
  delete(): Promise<number>;
  sortBy(field: string): Promise<T[]>;
  filter(predicate: (doc: T) => boolean): Query<T>;
  modify(changes: Partial<T> | ((doc: T) => boolean | void)): Promise<number>;
}

export interface WhereClause<T extends Doc = Doc> {
  equals(value: unknown): Query<T>;
}

export interface Collection<T extends Doc = Doc> {
  get(key: Key): Promise<T | undefined>;
  put(doc: T, key?: Key): Promise<Key>;
  add(doc: T): Promise<Key>;
  bulkPut(docs: T[]): Promise<Key>;
  update(key: Key, changes: Partial<T> | Doc): Promise<0 | 1>;
  delete(key: Key): Promise<void>;
  bulkDelete(keys: Key[]): Promise<void>;
  clear(): Promise<void>;
  toArray(): Promise<T[]>;
  count(): Promise<number>;
  filter(predicate: (doc: T) => boolean): Query<T>;
  where(field: string): WhereClause<T>;
  where(criteria: Doc): Query<T> & WhereClause<T>;
}

export const COMPOUND_EQUALS_ERROR = 'equals() غير مدعوم مع معيار الكائن المركّب.';

/** Merges changes into a document; a change whose value is undefined removes the field. */
export function applyChanges<T extends Doc>(doc: T, changes: Doc): T {
  const out: Doc = { ...doc };
  for (const [k, v] of Object.entries(changes)) {
    if (v === undefined) delete out[k];
    else out[k] = v;
  }
  return out as T;
}

/** Runs `modify` on one document: changes merged, or a function that may return false to skip it. */
export function modified<T extends Doc>(doc: T, changes: Partial<T> | ((doc: T) => boolean | void)): T | null {
  if (typeof changes === 'function') {
    const copy = structuredClone(doc);
    return changes(copy) === false ? null : copy;
  }
  return applyChanges(doc, changes as Doc);
}

export function compareValues(a: unknown, b: unknown): number {
  if (a === b) return 0;
  if (a === undefined || a === null) return -1;
  if (b === undefined || b === null) return 1;
  return (a as never) < (b as never) ? -1 : (a as never) > (b as never) ? 1 : 0;
}

/** A query over documents read on demand, with deletes and modifications by key. */
export class DocQuery<T extends Doc> implements Query<T> {
  constructor(
    private readonly read: () => Promise<T[]>,
    private readonly keyOf: (doc: T) => Key,
    private readonly deleteKeys: (keys: Key[]) => Promise<unknown>,
    private readonly write: (docs: T[]) => Promise<unknown>,
    private readonly predicates: ((doc: T) => boolean)[] = [],
  ) {}

  async toArray(): Promise<T[]> {
    const docs = await this.read();
    return docs.filter((d) => this.predicates.every((p) => p(d)));
  }

  async first(): Promise<T | undefined> {
    return (await this.toArray())[0];
  }

  async count(): Promise<number> {
    return (await this.toArray()).length;
  }

  async delete(): Promise<number> {
    const keys = (await this.toArray()).map(this.keyOf);
    if (keys.length) await this.deleteKeys(keys);
    return keys.length;
  }

  async sortBy(field: string): Promise<T[]> {
    return (await this.toArray()).sort((a, b) => compareValues(a[field], b[field]));
  }

  filter(predicate: (doc: T) => boolean): Query<T> {
    return new DocQuery(this.read, this.keyOf, this.deleteKeys, this.write, [...this.predicates, predicate]);
  }

  async modify(changes: Partial<T> | ((doc: T) => boolean | void)): Promise<number> {
    const changed = (await this.toArray()).map((d) => modified(d, changes)).filter((d): d is T => d !== null);
    if (changed.length) await this.write(changed);
    return changed.length;
  }
}
