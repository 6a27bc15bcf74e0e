import { describe, expect, it } from 'vitest';
import { DEFAULT_HELD_POLICY, HELD_PRESETS, HeldPolicyKey as HeldKey, HeldPreset, heldPresetPolicy, matchingHeldPreset, normaliseHeldPolicy } from './held-policy';

describe('held-invoice policy', () => {
  it.each<[string, unknown]>([
    ['nothing', undefined], ['a list', ['edit_mode']], ['text', 'free'], ['an empty record', {}],
  ])('%s reads as the defaults', (_, stored) => {
    expect(normaliseHeldPolicy(stored)).toEqual(DEFAULT_HELD_POLICY);
  });

  it.each<[string, unknown, unknown]>([
    ['edit_mode', 'single_editor', 'single_editor'],
    ['edit_mode', 'bogus', 'free'],
    ['held_reserve', 'block', 'none'],
    ['draft_reserve', 'block', 'block'],
    ['edit_lease_seconds', 5, 30],
    ['edit_lease_seconds', 9999, 600],
    ['edit_lease_seconds', 45.6, 46],
    ['edit_lease_seconds', '90', 90],
    ['edit_lease_seconds', 'abc', 120],
    ['edit_lease_seconds', null, 120],
    ['edit_lease_seconds', true, 120],
    ['takeover_ask_seconds', 0, 10],
    ['auto_hold_min_lines', -3, 1],
    ['held_stale_hours', 100, 72],
    ['draft_stale_days', 91, 90],
    ['history_retention_days', 1, 7],
    ['auto_hold_on_background', false, false],
    ['auto_hold_on_background', 'false', true],
    ['handoff_enabled', 1, false],
    ['handoff_default_role', '  كاشير ', 'كاشير'],
    ['handoff_default_role', 7, ''],
    ['delete_requires_reason', false, true],
    ['notify_owner_on', ['deleted', 'nope', 'opened'], ['opened', 'deleted']],
    ['notify_owner_on', [], []],
    ['notify_owner_on', 'opened', ['taken_over', 'approved', 'deleted']],
    ['notify_managers_on', ['stale', 'conflict', 'conflict'], ['conflict', 'stale']],
  ])('%s given %j reads as %j', (key, value, expected) => {
    expect(normaliseHeldPolicy({ [key]: value })[key as keyof typeof DEFAULT_HELD_POLICY]).toEqual(expected);
  });

  it('drops keys it does not know', () => {
    expect(normaliseHeldPolicy({ edit_mode: 'owner_only', secret_flag: true })).not.toHaveProperty('secret_flag');
  });

  it.each<[HeldPreset, Record<string, unknown>]>([
    ['today', {}],
    ['small_shop', { conflict_policy: 'last_wins', held_stale_hours: 24 }],
    ['multi_cashier', { edit_mode: 'single_editor', auto_hold_on_background: false, held_stale_action: 'archive', notify_managers_on: ['conflict', 'double_approval', 'stale'] }],
    // The owner's events come back in the options' order.
    ['prepare_and_collect', { edit_mode: 'owner_only', draft_reserve: 'block', notify_owner_on: ['edited', 'taken_over', 'approved', 'deleted'] }],
  ])('preset %s starts from the defaults with its own values, and is the one marked', (preset, values) => {
    const policy = heldPresetPolicy(preset);
    expect(policy).toMatchObject(values);
    const changed = Object.keys(policy).filter((k) => JSON.stringify(policy[k as HeldKey]) !== JSON.stringify(DEFAULT_HELD_POLICY[k as HeldKey]));
    expect(changed.sort()).toEqual(Object.keys(HELD_PRESETS[preset]).filter((k) => k !== 'takeover_policy').sort());
    expect(matchingHeldPreset(policy)).toBe(preset);
  });

  it('marks no preset once a value differs from all of them', () => {
    expect(matchingHeldPreset(normaliseHeldPolicy({ held_stale_hours: 5 }))).toBeNull();
    expect(matchingHeldPreset(normaliseHeldPolicy({ notify_owner_on: ['approved', 'deleted', 'taken_over'] }))).toBe('today');
  });
});
