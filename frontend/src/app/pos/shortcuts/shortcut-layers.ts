import { ACTION_BY_ID, KeyWhen, SHORTCUT_ACTIONS, itemOf } from './shortcut-catalogue';
import { isPrinting } from './key-combo';

/** Action (or item) id → at most two key combinations. */
export type Overrides = Record<string, string[]>;

export const MAX_COMBOS = 2;

/** Unknown ids, non-lists and non-text or empty entries dropped; lists cut to two. */
export function sanitizeOverrides(raw: unknown): Overrides {
  const out: Overrides = {};
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return out;
  for (const [id, value] of Object.entries(raw as Record<string, unknown>)) {
    if (!ACTION_BY_ID.has(id) && !itemOf(id)) continue;
    if (!Array.isArray(value)) continue;
    out[id] = [...new Set(value.filter((c): c is string => typeof c === 'string' && c.trim() !== '').map((c) => c.trim()))].slice(0, MAX_COMBOS);
  }
  return out;
}

/** The bindings of a layer, in matching order: the catalogue's actions, then item ids in the order they were added. */
export type Bindings = ReadonlyMap<string, readonly string[]>;

/** The catalogue defaults with each override set applied in turn (the shop's, then the user's). */
export function layerOf(...sets: readonly Overrides[]): Bindings {
  const map = new Map<string, readonly string[]>(SHORTCUT_ACTIONS.map((x) => [x.id, x.defaults]));
  for (const set of sets) for (const [id, combos] of Object.entries(set)) map.set(id, combos);
  return map;
}

/** The first id (in layer order) that lists the combination. */
export function lookup(bindings: Bindings, combo: string): string | null {
  for (const [id, combos] of bindings) if (combos.includes(combo)) return id;
  return null;
}

export interface KeyFacts {
  dialogOpen: boolean;
  inTextField: boolean;
  fieldEmpty: boolean;
}

const whenOf = (id: string): KeyWhen => ACTION_BY_ID.get(id)?.when ?? 'no-modal';

/** The id a key combination runs, given where the focus is; null when it runs none. */
export function matchCombo(bindings: Bindings, combo: string | null, f: KeyFacts): string | null {
  if (!combo) return null;
  const id = lookup(bindings, combo);
  if (!id) return null;
  // Typing a character into a field is never an action.
  if (f.inTextField && isPrinting(combo)) return null;
  const when = whenOf(id);
  if (f.dialogOpen && when !== 'always') return null;
  if (when === 'empty-field' && f.inTextField && !f.fieldEmpty) return null;
  return id;
}

const same = (a: readonly string[], b: readonly string[]) => a.join('|') === b.join('|');

/** Overrides that only hold real differences from the layer beneath. */
export function prune(overrides: Overrides, baseline: (id: string) => readonly string[]): Overrides {
  const out: Overrides = {};
  for (const [id, combos] of Object.entries(overrides)) if (!same(combos, baseline(id))) out[id] = combos;
  return out;
}

/**
 * Gives a combination to an action (in a slot, or appended): another action
 * of the layer that held it loses it and keeps its others. Answers the new
 * overrides (pruned) and the action that lost the combination.
 */
export function assign(current: Bindings, overrides: Overrides, baseline: (id: string) => readonly string[], id: string, slot: number, combo: string): { overrides: Overrides; lost: string | null } {
  const next: Overrides = { ...overrides };
  const lost = [...current].find(([other, combos]) => other !== id && combos.includes(combo))?.[0] ?? null;
  if (lost) next[lost] = (current.get(lost) ?? []).filter((c) => c !== combo);
  const mine = [...(current.get(id) ?? [])];
  if (slot >= 0 && slot < mine.length) mine[slot] = combo;
  else mine.push(combo);
  next[id] = [...new Set(mine)].slice(0, MAX_COMBOS);
  return { overrides: prune(next, baseline), lost };
}

/** Sets a whole list; equal to the baseline deletes the override. */
export function setCombos(overrides: Overrides, baseline: (id: string) => readonly string[], id: string, combos: readonly string[]): Overrides {
  return prune({ ...overrides, [id]: [...new Set(combos)].slice(0, MAX_COMBOS) }, baseline);
}

/** Deletes the action's override; its baseline combinations are taken back from whoever holds them now. */
export function resetAction(current: Bindings, overrides: Overrides, baseline: (id: string) => readonly string[], id: string): Overrides {
  const next: Overrides = { ...overrides };
  delete next[id];
  const back = baseline(id);
  for (const [other, combos] of current) {
    if (other === id || !combos.some((c) => back.includes(c))) continue;
    next[other] = combos.filter((c) => !back.includes(c));
  }
  return prune(next, baseline);
}

export const IMPORT_TEXTS = { done: 'تم استيراد الاختصارات', invalid: 'الملف ليس ملف اختصارات صالحاً' } as const;

export function exportJson(overrides: Overrides): string {
  return JSON.stringify({ v: 1, overrides }, null, 2);
}

/** The overrides of a shortcut file, or null when it is not one (not JSON, `v` not 1, no `overrides` object). */
export function importJson(text: string): Overrides | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  const o = parsed as { v?: unknown; overrides?: unknown } | null;
  if (!o || typeof o !== 'object' || o.v !== 1 || !o.overrides || typeof o.overrides !== 'object' || Array.isArray(o.overrides)) return null;
  return sanitizeOverrides(o.overrides);
}
