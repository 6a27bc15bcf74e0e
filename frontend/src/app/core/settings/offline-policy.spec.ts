import { describe, expect, it } from 'vitest';
import {
  NEVER_LOCAL_FIRST, OFFLINE_ACTIONS, OFFLINE_ACTION_GROUPS, actionKeyForJobType, normaliseOfflinePolicy, normaliseTimeout,
  offlinePolicyWarnings, presetPolicy, resolveOfflineMode, serialiseOfflinePolicy,
} from './offline-policy';

describe('offline policy', () => {
  it('has 52 actions in 6 groups, the eight money and stock moves never local first', () => {
    expect(OFFLINE_ACTION_GROUPS).toHaveLength(6);
    expect(OFFLINE_ACTIONS).toHaveLength(52);
    expect(new Set(OFFLINE_ACTIONS.map((a) => a.key)).size).toBe(52);
    for (const a of OFFLINE_ACTIONS) expect(a.modes.includes('local_first')).toBe(!NEVER_LOCAL_FIRST.has(a.key));
  });

  it.each<[string, number, Record<string, string>]>([
    ['fast', 8, { sale: 'local_first', fund_transfer: 'online_first', stock_movement: 'online_first', purchase: 'local_first' }],
    ['balanced', 15, { sale: 'local_first', attendance: 'local_first', purchase: 'online_first', fund: 'online_first' }],
    ['strict', 25, { sale: 'online_first', note_edit: 'online_first', payment: 'online_first', purchase: 'online_only', fund: 'online_only' }],
  ])('preset %s: %d s and its modes', (preset, timeout, modes) => {
    const p = presetPolicy(preset as 'fast');
    expect(p.onlineFirstTimeoutSec).toBe(timeout);
    expect(p.actions).toMatchObject(modes);
    expect(Object.keys(p.actions)).toHaveLength(52);
  });

  it.each<[unknown, number]>([
    [undefined, 15], [null, 15], [true, 15], ['', 15], ['abc', 15], [1, 3], [2.4, 3], [7.5, 8], ['12', 12], [99, 30], [-4, 3],
  ])('time-out %j reads as %d', (value, expected) => {
    expect(normaliseTimeout(value)).toBe(expected);
  });

  it('normalises a stored policy: unknown preset, kept unknown keys, no local-first money moves, preset time-out when absent', () => {
    const p = normaliseOfflinePolicy({ preset: 'weird', actions: { fund_transfer: 'local_first', purchase: 'local_first', custom_x: 'online_only', sale: 'bogus' } });
    expect(p.preset).toBe('balanced');
    expect(p.onlineFirstTimeoutSec).toBe(15);
    expect(p.actions['fund_transfer']).toBe('online_first');
    expect(p.actions['purchase']).toBe('local_first');
    expect(p.actions['custom_x']).toBe('online_only');
    expect(p.actions['sale']).toBe('local_first');
    expect(normaliseOfflinePolicy({ preset: 'strict', online_first_timeout_sec: false }).onlineFirstTimeoutSec).toBe(25);
    expect(normaliseOfflinePolicy({ preset: 'fast', onlineFirstTimeoutSec: 40 }).onlineFirstTimeoutSec).toBe(30);
    expect(normaliseOfflinePolicy('not an object')).toEqual(presetPolicy('balanced'));
  });

  it('serialises only the overrides and round-trips', () => {
    const working = presetPolicy('strict');
    working.actions['purchase'] = 'local_first';
    working.actions['fund'] = 'local_first';
    working.onlineFirstTimeoutSec = 2;
    const stored = serialiseOfflinePolicy(working);
    expect(stored).toEqual({ preset: 'strict', online_first_timeout_sec: 3, actions: { purchase: 'local_first' } });
    expect(normaliseOfflinePolicy(stored).actions['purchase']).toBe('local_first');
  });

  it.each<[string, string | undefined]>([
    ['sale_note_edit', 'note_edit'], ['cheque_bounce', 'cheque_action'], ['note_delete', 'general_note'],
    ['attendance_check_out', 'attendance'], ['inventory_transfer', 'stock_transfer'], ['sale', 'sale'], ['journal_entry', undefined],
  ])('job type %s is governed by %s', (type, key) => {
    expect(actionKeyForJobType(type)).toBe(key);
  });

  it('resolves a write by its key, else its job type, else online first', () => {
    const p = normaliseOfflinePolicy({ preset: 'balanced', actions: { note_edit: 'online_only' } });
    expect(resolveOfflineMode(p, 'sale')).toBe('local_first');
    expect(resolveOfflineMode(p, 'payment_note_edit')).toBe('online_only');
    expect(resolveOfflineMode(p, 'journal_entry')).toBe('online_first');
    expect(resolveOfflineMode(null, 'sale')).toBe('online_first');
  });

  it('warns about inconsistent shift and create/edit modes', () => {
    const p = presetPolicy('balanced');
    p.actions['shift_open'] = 'online_only';
    p.actions['shift_close'] = 'online_only';
    p.actions['client'] = 'online_only';
    const codes = (shifts: boolean | null) => offlinePolicyWarnings(p, shifts).map((w) => w.code);
    expect(codes(true)).toEqual(['SHIFT_OPEN_ONLINE_ONLY_BLOCKS_OFFLINE_SALE', 'SHIFT_CLOSE_ONLINE_ONLY_WITH_LOCAL_SALE', 'OFFLINE_EDIT_WITHOUT_OFFLINE_CREATE_CLIENT_EDIT']);
    expect(codes(null)).toEqual(['SHIFT_CLOSE_ONLINE_ONLY_WITH_LOCAL_SALE', 'OFFLINE_EDIT_WITHOUT_OFFLINE_CREATE_CLIENT_EDIT']);
    expect(codes(false)).toEqual(['OFFLINE_EDIT_WITHOUT_OFFLINE_CREATE_CLIENT_EDIT']);
    const strict = offlinePolicyWarnings(presetPolicy('strict'), true);
    expect(strict.map((w) => w.code)).toEqual(['SHIFT_OPEN_ONLINE_ONLY_BLOCKS_OFFLINE_SALE']);
    expect(strict[0]).toMatchObject({ severity: 'warning', actions: ['shift_open', 'sale'] });
    expect(offlinePolicyWarnings(p, true)[2].message).toContain('الزبون');
  });
});
