import { errorTitleForStatus } from '../../core/session/http-errors';
import { heldCodes, isAdministrator } from '../../core/session/permissions';
import { SessionUser } from '../../core/session/user';
import { PERMISSION_GROUPS } from './permission-catalogue';
import { PermissionDef, RoleRecord } from './permission-types';

const BY_CODE: ReadonlyMap<string, PermissionDef> = new Map(PERMISSION_GROUPS.flatMap((g) => g.permissions.map((p) => [p.code, p] as const)));

/** Every catalogue code, in catalogue order. */
export const ALL_CODES: readonly string[] = [...BY_CODE.keys()];
export const SENSITIVE_CODES: readonly string[] = ALL_CODES.filter((c) => BY_CODE.get(c)!.sensitive);

export function permissionOf(code: string): PermissionDef | undefined {
  return BY_CODE.get(code);
}

export const isCatalogueCode = (code: string): boolean => BY_CODE.has(code);
export const isSensitive = (code: string): boolean => BY_CODE.get(code)?.sensitive === true;

/** A code's action ("view_report" of "shifts.view_report") is a view. */
export function isViewCode(code: string): boolean {
  const action = code.slice(code.indexOf('.') + 1);
  return action === 'view' || action.startsWith('view_');
}

/** The codes plus, repeatedly, every code a member implies (catalogue codes only). */
export function closure(codes: Iterable<string>): Set<string> {
  const out = new Set<string>();
  const todo = [...codes].filter(isCatalogueCode);
  while (todo.length) {
    const code = todo.pop()!;
    if (out.has(code)) continue;
    out.add(code);
    for (const implied of BY_CODE.get(code)!.implies) if (!out.has(implied)) todo.push(implied);
  }
  return out;
}

/** The codes "عرض فقط" leaves on: views that need nothing but views. */
const VIEW_ONLY_CODES: readonly string[] = ALL_CODES.filter((c) => [...closure([c])].every(isViewCode));

/** Codes whose closure contains the code (itself included). */
export function impliersOf(code: string): Set<string> {
  return new Set(ALL_CODES.filter((c) => closure([c]).has(code)));
}

const sorted = (codes: Iterable<string>): string[] => [...codes].sort();

/** A role's codes: every code for the administrator role. */
export function roleCodes(role: Pick<RoleRecord, 'system_kind' | 'permissions'> | null | undefined): string[] {
  if (!role) return [];
  if (role.system_kind === 'admin') return [...ALL_CODES];
  return (role.permissions ?? []).filter(isCatalogueCode);
}

export interface Exceptions {
  granted: string[];
  revoked: string[];
}

/**
 * The user's codes: the role's plus the grants minus the revocations, closed,
 * then without every code that needs a revoked one.
 */
export function effectiveCodes(role: Iterable<string>, exceptions: Exceptions): string[] {
  const revoked = new Set(exceptions.revoked);
  const base = closure([...role, ...exceptions.granted].filter((c) => !revoked.has(c)));
  return sorted([...base].filter((c) => ![...closure([c])].some((x) => revoked.has(x))));
}

/** The exceptions that turn the role's codes into the selection (both against the role's closure). */
export function exceptionsFrom(role: Iterable<string>, selected: Iterable<string>): Exceptions {
  const own = closure(role);
  const chosen = closure(selected);
  return { granted: sorted([...chosen].filter((c) => !own.has(c))), revoked: sorted([...own].filter((c) => !chosen.has(c))) };
}

/** Codes an editor may not grant: none for the system administrator, else every code the editor lacks. */
export function lockedCodes(editor: SessionUser | null | undefined): string[] {
  if (isAdministrator(editor)) return [];
  const held = editor ? closure(heldCodes(editor)) : new Set<string>();
  return ALL_CODES.filter((c) => !held.has(c));
}

/** Why an editor may not give or edit a role (the title of a refused request). */
export const BEYOND_EDITOR_TEXT = errorTitleForStatus(403);

/**
 * Whether an editor may give a role or edit it: the system administrator any
 * role; anyone else none that holds a code he lacks or opens the
 * administration (base kind "admin"), so that no one raises himself.
 */
export function roleWithinEditor(editor: SessionUser | null | undefined, role: Pick<RoleRecord, 'system_kind' | 'base_kind' | 'permissions'>): boolean {
  if (isAdministrator(editor)) return true;
  if (!editor || role.base_kind === 'admin') return false;
  const locked = new Set(lockedCodes(editor));
  return ![...closure(roleCodes(role))].some((c) => locked.has(c));
}

export interface Selection {
  selected: readonly string[];
  locked: readonly string[];
}

/** Switching codes on: each with its closure, then the locked ones that were not selected before taken out again. */
export function switchOn(s: Selection, codes: Iterable<string>): string[] {
  const before = new Set(s.selected);
  const locked = new Set(s.locked);
  const wanted = [...codes].filter((c) => isCatalogueCode(c) && (before.has(c) || !locked.has(c)));
  const next = new Set([...before, ...closure(wanted)]);
  return sorted([...next].filter((c) => before.has(c) || !locked.has(c)));
}

/** Switching codes off: each with every code that implies it. */
export function switchOff(selected: readonly string[], codes: Iterable<string>): string[] {
  const gone = new Set<string>();
  for (const c of codes) impliersOf(c).forEach((x) => gone.add(x));
  return sorted(selected.filter((c) => !gone.has(c)));
}

/** One switch of the editor; nothing changes in read-only mode. */
export function toggle(s: Selection & { readonly?: boolean }, code: string, on: boolean): string[] {
  if (s.readonly) return sorted(s.selected);
  return on ? switchOn(s, [code]) : switchOff(s.selected, [code]);
}

/** The bulk actions over the codes a view shows. */
export const bulk = {
  selectAll: (s: Selection, visible: readonly string[]) => switchOn(s, visible.filter((c) => !s.locked.includes(c))),
  clearAll: (s: Selection, visible: readonly string[]) => switchOff(s.selected, visible),
  /**
   * The whole selection becomes the view codes, whichever view shows the
   * button: every other code goes, also one the view does not show. A view
   * code that needs a non-view code (sales.view_profit needs selling) would
   * grant more than a view and stays off.
   */
  viewOnly: (s: Selection) => switchOn({ ...s, selected: [] }, VIEW_ONLY_CODES),
  selectSafe: (s: Selection, visible: readonly string[]) =>
    switchOn(s, visible.filter((c) => !isSensitive(c) && !s.locked.includes(c))),
  clearSensitive: (s: Selection, visible: readonly string[]) => switchOff(s.selected, visible.filter(isSensitive)),
};

/** How a code of the editor stands against the role's codes: a per-user grant or revocation, or neither. */
export function exceptionMark(code: string, selected: ReadonlySet<string>, baseline: ReadonlySet<string> | null): 'granted' | 'revoked' | null {
  if (!baseline) return null;
  if (selected.has(code) && !baseline.has(code)) return 'granted';
  if (!selected.has(code) && baseline.has(code)) return 'revoked';
  return null;
}
