'use strict';

const { HttpError } = require('../http-util');

// The held-invoice policy as the shop server stores it: unknown keys
// dropped, invalid values replaced by their defaults, a reason always
// asked on delete.
const VISIBILITY = ['all', 'owner_and_managers', 'owner'];
const STALE = ['flag', 'archive', 'delete'];
const CHOICES = {
  held_visibility: VISIBILITY, draft_visibility: VISIBILITY, edit_mode: ['free', 'single_editor', 'owner_only'],
  takeover_policy: ['anyone', 'permission', 'ask_holder', 'never'], conflict_policy: ['keep_both_inside', 'auto_merge', 'last_wins', 'linked_copy'],
  conflict_resolver: ['anyone', 'owner', 'managers'], auto_hold_on_leave: ['hold', 'ask', 'off'], approve_who: ['anyone', 'permission', 'owner_or_permission'],
  approve_while_editing: ['block', 'warn', 'allow'], approve_with_conflict: ['block', 'warn'], proforma_freezes: ['none', 'warn_on_edit', 'lock'],
  draft_reserve: ['none', 'warn', 'block'], held_reserve: ['none', 'warn'], held_stale_action: STALE, draft_stale_action: STALE,
  shift_close_held: ['ignore', 'remind', 'require'], delete_who: ['anyone', 'owner', 'permission'],
  history_visibility: ['all', 'owner_and_managers', 'managers'], history_retention_mode: ['compact', 'prune', 'keep_all'],
};
// A choice defaults to its first option, except these.
const CHOICE_DEFAULTS = { approve_while_editing: 'warn', draft_reserve: 'warn' };
const BOUNDS = {
  edit_lease_seconds: [30, 600, 120], takeover_ask_seconds: [10, 120, 20], auto_hold_min_lines: [1, 20, 1], held_stale_hours: [0, 72, 0],
  draft_stale_days: [0, 90, 0], history_retention_days: [7, 365, 90],
};
const SWITCHES = { auto_hold_private: false, handoff_enabled: false, auto_hold_on_switch: true, auto_hold_on_background: true };
const EVENTS = {
  notify_owner_on: [['opened', 'edited', 'taken_over', 'approved', 'deleted'], ['taken_over', 'approved', 'deleted']],
  notify_managers_on: [['conflict', 'double_approval', 'stale', 'deleted'], ['double_approval']],
};

function normaliseHeldPolicy(stored) {
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) {
    throw new HttpError(400, { held_policy: ['يجب أن تكون السياسة كائناً.'] });
  }
  const out = {};
  for (const [key, allowed] of Object.entries(CHOICES)) out[key] = allowed.includes(stored[key]) ? stored[key] : (CHOICE_DEFAULTS[key] ?? allowed[0]);
  for (const [key, [min, max, fallback]] of Object.entries(BOUNDS)) {
    const v = stored[key];
    const n = typeof v === 'number' || (typeof v === 'string' && v.trim() !== '') ? Number(v) : NaN;
    out[key] = Number.isFinite(n) ? Math.min(max, Math.max(min, Math.round(n))) : fallback;
  }
  for (const [key, fallback] of Object.entries(SWITCHES)) out[key] = typeof stored[key] === 'boolean' ? stored[key] : fallback;
  for (const [key, [allowed, fallback]] of Object.entries(EVENTS)) {
    out[key] = Array.isArray(stored[key]) ? allowed.filter((e) => stored[key].includes(e)) : [...fallback];
  }
  out.handoff_default_role = typeof stored.handoff_default_role === 'string' ? stored.handoff_default_role.trim() : '';
  out.delete_requires_reason = true;
  return out;
}

module.exports = { normaliseHeldPolicy };
