import { closure, roleCodes } from './permission-rules';
import { RoleRecord, RoleTemplate } from './permission-types';

/** The role being edited on the roles tab. */
export interface RoleDraft {
  id: number | string | null;
  name: string;
  description: string;
  base_kind: string;
  permissions: string[];
}

const sorted = (codes: Iterable<string>) => [...codes].sort();

export function draftOf(role: RoleRecord): RoleDraft {
  return { id: role.id, name: role.name, description: role.description ?? '', base_kind: role.base_kind ?? 'cashier', permissions: sorted(roleCodes(role)) };
}

export const blankDraft = (): RoleDraft => ({ id: null, name: '', description: '', base_kind: 'cashier', permissions: [] });

export function draftFromTemplate(t: RoleTemplate): RoleDraft {
  return { id: null, name: t.name, description: t.description, base_kind: t.baseKind, permissions: sorted(closure(t.codes)) };
}

/** A template applied to a draft: its base kind and the closure of its codes; name and description stay. */
export function applyTemplate(d: RoleDraft, t: RoleTemplate): RoleDraft {
  return { ...d, base_kind: t.baseKind, permissions: sorted(closure(t.codes)) };
}

/** Whether the draft differs from what was saved: name, description, base kind or code set. */
export function draftChanged(d: RoleDraft, saved: RoleDraft): boolean {
  return d.name !== saved.name || d.description !== saved.description || d.base_kind !== saved.base_kind
    || sorted(d.permissions).join() !== sorted(saved.permissions).join();
}
