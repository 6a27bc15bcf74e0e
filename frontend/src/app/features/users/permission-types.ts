/** One permission code of the catalogue. */
export interface PermissionDef {
  code: string;
  label: string;
  /** Codes that holding this one requires. */
  implies: readonly string[];
  /** Financial or security impact. */
  sensitive: boolean;
}

export interface PermissionGroup {
  key: string;
  label: string;
  permissions: readonly PermissionDef[];
}

export interface CardSection {
  title: string;
  codes: readonly string[];
}

/** One unit of the matrix: its codes for view, add, edit, delete and approve. */
export interface MatrixRow {
  module: string;
  unit: string;
  codes: readonly (string | null)[];
}

export type BaseKind = 'admin' | 'cashier' | 'waiter' | 'kitchen';

export interface RoleTemplate {
  id: string;
  name: string;
  description: string;
  baseKind: BaseKind;
  category: string;
  icon: string;
  codes: readonly string[];
}

/** A role as the server keeps it. */
export interface RoleRecord {
  id: number | string;
  name: string;
  description?: string;
  base_kind?: string;
  system_kind?: string;
  is_system?: boolean;
  users_count?: number;
  permissions?: string[];
}

/** A user as the users screens manage it. */
export interface ManagedUser {
  id: number | string;
  username: string;
  full_name?: string;
  email?: string;
  phone?: string;
  phone_verified?: boolean;
  role?: string;
  access_role?: number | string | null;
  access_role_name?: string;
  /** "admin" when the role is the system administrator role. */
  access_role_system_kind?: string;
  is_active?: boolean;
  granted_permissions?: string[];
  revoked_permissions?: string[];
  permissions_list?: string[];
  permissions?: Record<string, unknown>;
}
