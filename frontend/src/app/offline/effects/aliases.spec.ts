import { describe, expect, it } from 'vitest';
import { OFFLINE_BACKENDS } from '../../../testing/offline-backends';
import { OutboxJob } from '../store/job-row';
import { OfflineDatabase } from '../store/offline-database';
import { ALIASES_KEY, loadAliases, saveAlias, saveAliases } from './aliases';
import { handleJobSuccessOp } from './job-outcomes';

type Doc = Record<string, unknown>;

/** Counts the writes of the alias map. */
function countingWrites(db: OfflineDatabase): { writes: number } {
  const seen = { writes: 0 };
  const kvSet = db.kvSet.bind(db);
  db.kvSet = async (key, value) => {
    if (key === ALIASES_KEY) seen.writes++;
    return kvSet(key, value);
  };
  return seen;
}

describe.each(OFFLINE_BACKENDS)('the alias map (%s)', (_, make) => {
  it('takes several pairs in one write, skipping what is not a local form or already known', async () => {
    const db = await make();
    const seen = countingWrites(db);
    expect(await saveAliases(db, [['offline-1', 301], ['offline-p-1', '301'], ['55', '9'], ['offline-2', ''], ['offline-3', 'offline-3']])).toBe(2);
    expect(seen.writes).toBe(1);
    expect(await saveAliases(db, [['offline-1', '301']])).toBe(1);
    expect(seen.writes).toBe(1);
    expect(await loadAliases(db)).toEqual({ 'offline-1': '301', 'offline-p-1': '301' });
  });

  it('builds on what another writer stored since, and on the stored map after a failed write', async () => {
    const db = await make();
    await saveAlias(db, 'offline-1', '301');
    await db.kvSet(ALIASES_KEY, JSON.stringify({ 'offline-9': '909' }));
    await saveAlias(db, 'offline-2', '302');
    expect(await loadAliases(db)).toEqual({ 'offline-9': '909', 'offline-2': '302' });
    const kvSet = db.kvSet.bind(db);
    db.kvSet = async () => {
      throw new Error('disk full');
    };
    await expect(saveAlias(db, 'offline-3', '303')).rejects.toThrow('disk full');
    db.kvSet = kvSet;
    expect(await loadAliases(db)).toEqual({ 'offline-9': '909', 'offline-2': '302' });
    const copy = await loadAliases(db);
    copy['offline-4'] = '404';
    expect(await loadAliases(db)).not.toHaveProperty('offline-4');
  });

  it.each([
    ['nothing stored', null, [['offline-1', '301']], { 'offline-1': '301' }],
    ['an empty map with spaces', '{ }', [['offline-1', '301']], { 'offline-1': '301' }],
    ['a map written by the other half', '{ "offline-9": "909" }\n', [['offline-1', '301'], ['offline-2', '302']], { 'offline-9': '909', 'offline-1': '301', 'offline-2': '302' }],
    ['a known key given a new id', '{"offline-9":"909"}', [['offline-9', '919'], ['offline-1', '301']], { 'offline-9': '919', 'offline-1': '301' }],
    ['one key twice in the pairs', '{"offline-9":"909"}', [['offline-1', '301'], ['offline-1', '302']], { 'offline-9': '909', 'offline-1': '302' }],
    ['an unreadable value', '{"offline-9":', [['offline-1', '301']], { 'offline-1': '301' }],
    ['an array', '["offline-9"]', [['offline-1', '301']], { 'offline-1': '301' }],
    ['an id with quotes and a backslash', '{"offline-9":"909"}', [['offline-7', 'a"b\\c']], { 'offline-9': '909', 'offline-7': 'a"b\\c' }],
  ] as const)('stores readable JSON of every pair over %s', async (_, before, pairs, after) => {
    const db = await make();
    if (before !== null) await db.kvSet(ALIASES_KEY, before);
    await saveAliases(db, pairs);
    await saveAlias(db, 'offline-last', '999');
    const expected = { ...after, 'offline-last': '999' };
    expect(JSON.parse((await db.kvGet(ALIASES_KEY))!)).toEqual(expected);
    expect(Object.keys(JSON.parse((await db.kvGet(ALIASES_KEY))!))).toEqual(Object.keys(expected));
  });

  it('writes the map once for a sent sale with all its local forms', async () => {
    const db = await make();
    const sale = { type: 'sale', status: 'pending', created_at: 1, client_uuid: '6f1c1f0e-8a4b-4c1d-9e2f-0a1b2c3d4e5f', payload: { id: 'offline-s' } } as OutboxJob & Doc;
    sale.id = Number(await db.offlineQueue.add(sale));
    const seen = countingWrites(db);
    await handleJobSuccessOp(db, sale, { id: 77 });
    expect(seen.writes).toBe(1);
    expect(Object.keys(await loadAliases(db)).sort()).toEqual(
      ['offline-s', `offline-${sale.id}`, `offline-p-${sale.id}`, `offline-ret-${sale.id}`, `offline-pr-${sale.id}`, `offline-p-${sale.client_uuid}`].sort());
  });
});
