import { HttpErrorResponse } from '@angular/common/http';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { errorBody } from '../../core/session/http-errors';
import { FallbackScreen, FormState, KitFormField, KitSaveKey, OfflineGate, leaveWhenSaved } from '../../shared';
import { PermissionEditor } from './permission-editor';
import { isAdministrator } from '../../core/session/permissions';
import { SessionUser } from '../../core/session/user';
import { BEYOND_EDITOR_TEXT, closure, effectiveCodes, exceptionsFrom, lockedCodes, roleCodes, roleWithinEditor } from './permission-rules';
import { RoleRecord } from './permission-types';
import { UserFormValue, userFormError, userPayload, userSaveFailure } from './user-form-rules';
import { UsersService } from './users.service';

/** The form's fields and the codes chosen for the user. */
type UserDraft = UserFormValue & { codes: string[] };

const BLANK: UserDraft = { username: '', full_name: '', email: '', quick_pin: '', password: '', is_active: true, access_role: '', codes: [] };

/** A role of the choice: listed, and whether the editor may give it. */
export interface RoleChoice {
  role: RoleRecord;
  allowed: boolean;
}

/**
 * The roles the form lists: all for the system administrator, else all but
 * administrator roles (one already held stays). A role the editor may not give
 * (more codes than his own, or the administration's base kind) is listed but
 * cannot be chosen; the one the user already holds stays chosen.
 */
export function assignableRoles(roles: readonly RoleRecord[], editor: SessionUser | null | undefined, held: string | null): RoleChoice[] {
  const admin = isAdministrator(editor);
  return roles.filter((r) => admin || r.system_kind !== 'admin' || String(r.id) === held)
    .map((role) => ({ role, allowed: String(role.id) === held || roleWithinEditor(editor, role) }));
}

/** A new user starts on the first cashier role, else the first role (of those the editor may give). */
export function defaultRole(choices: readonly RoleChoice[]): RoleRecord | null {
  const open = choices.filter((c) => c.allowed).map((c) => c.role);
  return open.find((r) => r.system_kind === 'cashier') ?? open[0] ?? null;
}

/** Adding a user (users/new) or editing one (users/:id/edit): the account's fields, its role and its own exceptions. */
@Component({
  selector: 'app-user-form',
  imports: [RouterLink, KitFormField, KitSaveKey, OfflineGate, PermissionEditor],
  templateUrl: './user-form.html',
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class UserForm {
  private readonly service = inject(UsersService);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly router = inject(Router);
  private readonly id = inject(ActivatedRoute).snapshot.paramMap.get('id');
  protected readonly creating = this.id === null;
  protected readonly screen = new FallbackScreen<RoleRecord[]>(() => this.load());
  protected readonly roles = signal<RoleRecord[]>([]);
  private readonly heldRole = signal<string | null>(null);
  private readonly state = new FormState<UserDraft>(BLANK);
  protected readonly form = this.state.value;
  protected readonly selected = computed(() => this.form().codes);
  protected readonly error = signal<string | null>(null);
  protected readonly busy = signal(false);
  protected readonly loaded = signal(false);

  protected readonly choices = computed(() => assignableRoles(this.roles(), this.auth.currentUser(), this.heldRole()));
  protected readonly beyondText = BEYOND_EDITOR_TEXT;
  /** Under the roles: why some cannot be chosen. */
  protected readonly roleHint = computed(() => (this.choices().some((c) => !c.allowed) ? `الأدوار المعطّلة: ${BEYOND_EDITOR_TEXT}` : null));
  protected readonly role = computed(() => this.roles().find((r) => String(r.id) === this.form().access_role) ?? null);
  protected readonly isAdminRole = computed(() => this.role()?.system_kind === 'admin');
  protected readonly baseline = computed(() => [...closure(roleCodes(this.role()))].sort());
  protected readonly locked = computed(() => lockedCodes(this.auth.currentUser()));
  protected readonly exceptions = computed(() => exceptionsFrom(roleCodes(this.role()), this.selected()));
  protected readonly exceptionCount = computed(() => this.exceptions().granted.length + this.exceptions().revoked.length);

  constructor() {
    void this.load();
  }

  async load(): Promise<void> {
    if (!this.reach.isOnline()) return this.screen.offline();
    let roles: RoleRecord[];
    try {
      roles = await this.service.roles();
      this.roles.set(roles);
      this.screen.show({ data: roles, fromCache: false, savedAt: null });
    } catch (e) {
      if (!this.screen.failed(e)) this.error.set('تعذّر تحميل الأدوار');
      return;
    }
    if (this.creating) {
      if (!this.loaded()) {
        const first = defaultRole(assignableRoles(roles, this.auth.currentUser(), null));
        this.state.reset({ ...BLANK, access_role: String(first?.id ?? ''), codes: [...closure(roleCodes(first))].sort() });
      }
      this.loaded.set(true);
      return;
    }
    try {
      const u = await this.service.user(this.id!);
      const access = u.access_role === null || u.access_role === undefined ? '' : String(u.access_role);
      this.heldRole.set(access);
      const role = roles.find((r) => String(r.id) === access);
      const codes = effectiveCodes(roleCodes(role), { granted: u.granted_permissions ?? [], revoked: u.revoked_permissions ?? [] });
      this.state.reset({ ...BLANK, username: u.username, full_name: u.full_name ?? '', email: u.email ?? '', is_active: u.is_active !== false, access_role: access, codes });
      this.loaded.set(true);
    } catch (e) {
      if (this.screen.failed(e)) return;
      this.notices.error('فشل تحميل بيانات المستخدم');
      void this.router.navigateByUrl('/users');
    }
  }

  protected patch(p: Partial<UserDraft>): void {
    this.state.patch(p);
    this.error.set(null);
  }

  /** A new role: no exceptions, the role's own codes. */
  protected chooseRole(id: string): void {
    if (!this.choices().some((c) => c.allowed && String(c.role.id) === id)) return this.error.set(BEYOND_EDITOR_TEXT);
    this.patch({ access_role: id });
    this.resetToRole();
  }

  protected resetToRole(): void {
    this.patch({ codes: this.baseline() });
  }

  canLeave(): boolean | Promise<boolean> {
    return leaveWhenSaved(this.state, this.confirm);
  }

  async save(): Promise<void> {
    if (this.busy()) return;
    const v = this.form();
    const problem = userFormError(v, this.creating);
    this.error.set(problem);
    if (problem) return;
    if (!this.choices().some((c) => c.allowed && String(c.role.id) === v.access_role)) return this.error.set(BEYOND_EDITOR_TEXT);
    const exceptions = this.isAdminRole() ? { granted: [], revoked: [] } : this.exceptions();
    this.busy.set(true);
    try {
      const body = userPayload(v, exceptions, this.creating);
      if (this.creating) await this.service.createUser(body);
      else await this.service.updateUser(this.id!, body);
      const name = v.full_name.trim() || v.username.trim();
      this.state.markSaved();
      this.notices.success(this.creating ? `تم إنشاء حساب «${name}» بنجاح` : `تم تحديث بيانات «${name}» بنجاح`);
      void this.router.navigateByUrl('/users');
    } catch (e) {
      // A refusal of rights is one line, whatever codes the server lists.
      this.error.set(e instanceof HttpErrorResponse && e.status === 403 ? BEYOND_EDITOR_TEXT : userSaveFailure(errorBody(e), this.creating));
    } finally {
      this.busy.set(false);
    }
  }
}
