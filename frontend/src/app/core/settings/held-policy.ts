/**
 * The shop's held-invoice policy: who sees, edits, approves and deletes held
 * invoices and drafts, what holds a cart on its own, and whom to notify.
 * Every reader goes through `normaliseHeldPolicy`, so that the tills, the
 * draft sessions and the settings panel see the same values.
 */

export type Visibility = 'all' | 'owner_and_managers' | 'owner';
export type StaleAction = 'flag' | 'archive' | 'delete';

export interface HeldPolicy {
  held_visibility: Visibility;
  draft_visibility: Visibility;
  auto_hold_private: boolean;
  handoff_enabled: boolean;
  handoff_default_role: string;
  edit_mode: 'free' | 'single_editor' | 'owner_only';
  edit_lease_seconds: number;
  takeover_policy: 'anyone' | 'permission' | 'ask_holder' | 'never';
  takeover_ask_seconds: number;
  conflict_policy: 'keep_both_inside' | 'auto_merge' | 'last_wins' | 'linked_copy';
  conflict_resolver: 'anyone' | 'owner' | 'managers';
  auto_hold_on_leave: 'hold' | 'ask' | 'off';
  auto_hold_on_switch: boolean;
  auto_hold_on_background: boolean;
  auto_hold_min_lines: number;
  approve_who: 'anyone' | 'permission' | 'owner_or_permission';
  approve_while_editing: 'block' | 'warn' | 'allow';
  approve_with_conflict: 'block' | 'warn';
  proforma_freezes: 'none' | 'warn_on_edit' | 'lock';
  draft_reserve: 'none' | 'warn' | 'block';
  held_reserve: 'none' | 'warn';
  held_stale_hours: number;
  held_stale_action: StaleAction;
  draft_stale_days: number;
  draft_stale_action: StaleAction;
  shift_close_held: 'ignore' | 'remind' | 'require';
  delete_who: 'anyone' | 'owner' | 'permission';
  delete_requires_reason: true;
  history_visibility: 'all' | 'owner_and_managers' | 'managers';
  history_retention_days: number;
  history_retention_mode: 'compact' | 'prune' | 'keep_all';
  notify_owner_on: string[];
  notify_managers_on: string[];
}

export type HeldPolicyKey = keyof HeldPolicy;

const VISIBILITY = ['all', 'owner_and_managers', 'owner'] as const;
const STALE_ACTIONS = ['flag', 'archive', 'delete'] as const;

/** The allowed values of each choice, in their order. */
export const HELD_CHOICES = {
  held_visibility: VISIBILITY,
  draft_visibility: VISIBILITY,
  edit_mode: ['free', 'single_editor', 'owner_only'],
  takeover_policy: ['anyone', 'permission', 'ask_holder', 'never'],
  conflict_policy: ['keep_both_inside', 'auto_merge', 'last_wins', 'linked_copy'],
  conflict_resolver: ['anyone', 'owner', 'managers'],
  auto_hold_on_leave: ['hold', 'ask', 'off'],
  approve_who: ['anyone', 'permission', 'owner_or_permission'],
  approve_while_editing: ['block', 'warn', 'allow'],
  approve_with_conflict: ['block', 'warn'],
  proforma_freezes: ['none', 'warn_on_edit', 'lock'],
  draft_reserve: ['none', 'warn', 'block'],
  held_reserve: ['none', 'warn'],
  held_stale_action: STALE_ACTIONS,
  draft_stale_action: STALE_ACTIONS,
  shift_close_held: ['ignore', 'remind', 'require'],
  delete_who: ['anyone', 'owner', 'permission'],
  history_visibility: ['all', 'owner_and_managers', 'managers'],
  history_retention_mode: ['compact', 'prune', 'keep_all'],
} as const satisfies Partial<Record<HeldPolicyKey, readonly string[]>>;

/** The whole numbers and their bounds. */
export const HELD_BOUNDS = {
  edit_lease_seconds: [30, 600],
  takeover_ask_seconds: [10, 120],
  auto_hold_min_lines: [1, 20],
  held_stale_hours: [0, 72],
  draft_stale_days: [0, 90],
  history_retention_days: [7, 365],
} as const satisfies Partial<Record<HeldPolicyKey, readonly [number, number]>>;

/** The events each list may hold, in their order. */
export const HELD_EVENTS = {
  notify_owner_on: ['opened', 'edited', 'taken_over', 'approved', 'deleted'],
  notify_managers_on: ['conflict', 'double_approval', 'stale', 'deleted'],
} as const;

const SWITCHES = ['auto_hold_private', 'handoff_enabled', 'auto_hold_on_switch', 'auto_hold_on_background'] as const;

export const DEFAULT_HELD_POLICY: Readonly<HeldPolicy> = Object.freeze({
  held_visibility: 'all',
  draft_visibility: 'all',
  auto_hold_private: false,
  handoff_enabled: false,
  handoff_default_role: '',
  edit_mode: 'free',
  edit_lease_seconds: 120,
  takeover_policy: 'anyone',
  takeover_ask_seconds: 20,
  conflict_policy: 'keep_both_inside',
  conflict_resolver: 'anyone',
  auto_hold_on_leave: 'hold',
  auto_hold_on_switch: true,
  auto_hold_on_background: true,
  auto_hold_min_lines: 1,
  approve_who: 'anyone',
  approve_while_editing: 'warn',
  approve_with_conflict: 'block',
  proforma_freezes: 'none',
  draft_reserve: 'warn',
  held_reserve: 'none',
  held_stale_hours: 0,
  held_stale_action: 'flag',
  draft_stale_days: 0,
  draft_stale_action: 'flag',
  shift_close_held: 'ignore',
  delete_who: 'anyone',
  delete_requires_reason: true,
  history_visibility: 'all',
  history_retention_days: 90,
  history_retention_mode: 'compact',
  notify_owner_on: ['taken_over', 'approved', 'deleted'],
  notify_managers_on: ['double_approval'],
} satisfies HeldPolicy) as Readonly<HeldPolicy>;

/** A whole number of a field: rounded and held within its bounds; the default when it is not a number. */
export function heldNumber(key: keyof typeof HELD_BOUNDS, value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isFinite(n)) return DEFAULT_HELD_POLICY[key];
  const [min, max] = HELD_BOUNDS[key];
  return Math.min(max, Math.max(min, Math.round(n)));
}

/** The events of a list that it may hold, in the options' order; the default when it is not a list. */
function events(key: keyof typeof HELD_EVENTS, value: unknown): string[] {
  if (!Array.isArray(value)) return [...DEFAULT_HELD_POLICY[key]];
  return HELD_EVENTS[key].filter((e) => value.includes(e));
}

/**
 * A stored or partial policy in its full form: unknown keys dropped, every
 * invalid value replaced by its default, and a reason always asked on delete.
 */
export function normaliseHeldPolicy(stored: unknown): HeldPolicy {
  const r = typeof stored === 'object' && stored !== null && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  const out: Record<string, unknown> = { ...DEFAULT_HELD_POLICY };
  for (const [key, allowed] of Object.entries(HELD_CHOICES)) {
    const v = r[key];
    if (typeof v === 'string' && (allowed as readonly string[]).includes(v)) out[key] = v;
  }
  for (const key of Object.keys(HELD_BOUNDS) as (keyof typeof HELD_BOUNDS)[]) out[key] = heldNumber(key, r[key]);
  for (const key of SWITCHES) if (typeof r[key] === 'boolean') out[key] = r[key];
  for (const key of Object.keys(HELD_EVENTS) as (keyof typeof HELD_EVENTS)[]) out[key] = events(key, r[key]);
  if (typeof r['handoff_default_role'] === 'string') out['handoff_default_role'] = r['handoff_default_role'].trim();
  out['delete_requires_reason'] = true;
  return out as unknown as HeldPolicy;
}

export function sameHeldPolicy(a: HeldPolicy, b: HeldPolicy): boolean {
  return (Object.keys(DEFAULT_HELD_POLICY) as HeldPolicyKey[]).every((k) => JSON.stringify(a[k]) === JSON.stringify(b[k]));
}

export type HeldPreset = 'today' | 'small_shop' | 'multi_cashier' | 'prepare_and_collect';

/** What each preset changes from the defaults. */
export const HELD_PRESETS: Readonly<Record<HeldPreset, Partial<HeldPolicy>>> = {
  today: {},
  small_shop: { conflict_policy: 'last_wins', held_stale_hours: 24 },
  multi_cashier: {
    auto_hold_private: true, edit_mode: 'single_editor', takeover_policy: 'anyone', conflict_policy: 'auto_merge', auto_hold_on_background: false,
    held_stale_hours: 4, held_stale_action: 'archive', shift_close_held: 'remind', notify_managers_on: ['conflict', 'double_approval', 'stale'],
  },
  prepare_and_collect: {
    held_visibility: 'owner_and_managers', draft_visibility: 'owner_and_managers', handoff_enabled: true, edit_mode: 'owner_only',
    auto_hold_on_leave: 'ask', approve_who: 'permission', approve_while_editing: 'block', proforma_freezes: 'warn_on_edit', draft_reserve: 'block',
    held_stale_hours: 48, notify_owner_on: ['taken_over', 'edited', 'approved', 'deleted'], notify_managers_on: ['conflict', 'double_approval', 'deleted'],
  },
};

/** A preset's policy: the defaults with the preset's values, read as a stored policy is. */
export function heldPresetPolicy(preset: HeldPreset): HeldPolicy {
  return normaliseHeldPolicy({ ...DEFAULT_HELD_POLICY, ...HELD_PRESETS[preset] });
}

/** The preset a policy matches exactly, if any. */
export function matchingHeldPreset(policy: HeldPolicy): HeldPreset | null {
  const presets = Object.keys(HELD_PRESETS) as HeldPreset[];
  return presets.find((p) => sameHeldPolicy(heldPresetPolicy(p), policy)) ?? null;
}
