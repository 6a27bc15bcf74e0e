import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { errorBody, failureText } from '../../core/session/http-errors';
import { ReachabilityService } from '../../core/session/reachability.service';
import { FallbackScreen, KitFormField, OfflineGate, askToLeave } from '../../shared';
import { PermissionEditor } from './permission-editor';
import { isAdministrator } from '../../core/session/permissions';
import { ALL_CODES, BEYOND_EDITOR_TEXT, SENSITIVE_CODES, lockedCodes, permissionOf, roleWithinEditor } from './permission-rules';
import { ManagedUser, RoleRecord } from './permission-types';
import { BASE_KIND_LABELS, analyseCodes, compareRoles, roleKey } from './role-analysis';
import { RoleDraft, applyTemplate, blankDraft, draftChanged, draftFromTemplate, draftOf } from './role-draft';
import { ROLE_TEMPLATES } from './role-templates';
import { UsersService } from './users.service';

type RoleFilter = 'all' | 'system' | 'custom';
type Pane = 'codes' | 'holders' | 'compare';

/** The roles tab: the roles with their analysis, templates, copy, delete, holders and a comparison of two roles. */
@Component({
  selector: 'app-roles-tab',
  imports: [KitFormField, OfflineGate, PermissionEditor],
  templateUrl: './roles-tab.html',
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', './roles-tab.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class RolesTab {
  private readonly service = inject(UsersService);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly confirm = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  protected readonly screen = new FallbackScreen<RoleRecord[]>(() => this.load());
  protected readonly roles = signal<RoleRecord[]>([]);
  protected readonly failed = signal(false);
  protected readonly search = signal('');
  protected readonly filter = signal<RoleFilter>('all');
  protected readonly draft = signal<RoleDraft>(blankDraft());
  private readonly saved = signal<RoleDraft>(blankDraft());
  protected readonly pane = signal<Pane>('codes');
  protected readonly holders = signal<ManagedUser[] | null>(null);
  protected readonly holderSearch = signal('');
  protected readonly compareA = signal<string>('');
  protected readonly compareB = signal<string>('');
  protected readonly busy = signal(false);
  protected readonly nameError = signal<string | null>(null);
  protected readonly templates = ROLE_TEMPLATES;
  protected readonly baseKinds = Object.entries(BASE_KIND_LABELS);
  protected readonly totalCodes = ALL_CODES.length;
  protected readonly sensitiveCodes = SENSITIVE_CODES.length;
  private holdersTicket = 0;

  protected readonly assigned = computed(() => this.roles().reduce((n, r) => n + (r.users_count ?? 0), 0));
  protected readonly shown = computed(() => {
    const q = this.search().trim().toLowerCase();
    return this.roles().filter((r) => {
      if (this.filter() === 'system' && !r.is_system) return false;
      if (this.filter() === 'custom' && r.is_system) return false;
      if (!q) return true;
      return [r.name, r.description ?? '', BASE_KIND_LABELS[r.base_kind ?? ''] ?? ''].some((t) => t.toLowerCase().includes(q));
    });
  });
  protected readonly current = computed(() => this.roles().find((r) => this.draft().id !== null && String(r.id) === String(this.draft().id)) ?? null);
  protected readonly isAdminRole = computed(() => this.current()?.system_kind === 'admin');
  protected readonly canManage = computed(() => { this.auth.currentUser(); return this.auth.can('roles.manage'); });
  protected readonly editorIsAdmin = computed(() => isAdministrator(this.auth.currentUser()));
  /** A saved role that holds more than the editor holds, or opens the administration: he may not edit or copy it. */
  protected readonly beyondEditor = computed(() => { const r = this.current(); return r !== null && !this.isAdminRole() && !roleWithinEditor(this.auth.currentUser(), r); });
  protected readonly beyondText = BEYOND_EDITOR_TEXT;
  protected readonly copyable = computed(() => { const r = this.current(); return r !== null && this.canManage() && roleWithinEditor(this.auth.currentUser(), r); });
  protected readonly readonly = computed(() => !this.canManage() || this.isAdminRole() || this.beyondEditor());
  protected readonly key = computed(() => roleKey(this.draft()));
  protected readonly analysis = computed(() => analyseCodes(this.draft().permissions));
  protected readonly dirty = computed(() => draftChanged(this.draft(), this.saved()));
  protected readonly locked = computed(() => lockedCodes(this.auth.currentUser()));
  protected readonly shownHolders = computed(() => {
    const q = this.holderSearch().trim().toLowerCase();
    return (this.holders() ?? []).filter((u) => !q || u.username.toLowerCase().includes(q) || (u.full_name ?? '').toLowerCase().includes(q));
  });
  protected readonly comparison = computed(() => {
    const a = this.roles().find((r) => String(r.id) === this.compareA());
    const b = this.roles().find((r) => String(r.id) === this.compareB());
    return a && b ? compareRoles(a, b) : null;
  });

  constructor() {
    void this.load();
  }

  async load(selectId: number | string | null = this.draft().id): Promise<void> {
    if (!this.reach.isOnline()) return this.screen.offline();
    this.failed.set(false);
    try {
      const roles = await this.service.roles();
      this.roles.set(roles);
      this.screen.show({ data: roles, fromCache: false, savedAt: null });
      const pick = roles.find((r) => selectId !== null && String(r.id) === String(selectId)) ?? roles[0];
      if (pick) this.select(pick);
    } catch (e) {
      if (!this.screen.failed(e)) this.failed.set(true);
    }
  }

  /** An unsaved draft is replaced or left only once the user agrees. */
  canLeave(): boolean | Promise<boolean> {
    return !this.dirty() || this.readonly() || askToLeave(this.confirm);
  }

  protected async choose(role: RoleRecord): Promise<void> {
    if (String(role.id) === String(this.draft().id) || !(await this.canLeave())) return;
    this.select(role);
  }

  private select(role: RoleRecord): void {
    const d = draftOf(role);
    this.draft.set(d);
    this.saved.set(d);
    this.nameError.set(null);
    this.holders.set(null);
    const other = this.roles().find((r) => String(r.id) !== String(role.id));
    this.compareA.set(String(role.id));
    this.compareB.set(other ? String(other.id) : '');
    if (this.pane() === 'holders') void this.loadHolders();
  }

  protected patch(p: Partial<RoleDraft>): void {
    if (this.readonly()) return;
    this.draft.update((d) => ({ ...d, ...p }));
  }

  protected async newRole(): Promise<void> {
    if (!(await this.canLeave())) return;
    const d = blankDraft();
    this.draft.set(d);
    this.saved.set(d);
    this.pane.set('codes');
  }

  protected async newFromTemplate(id: string): Promise<void> {
    const t = ROLE_TEMPLATES.find((x) => x.id === id);
    if (!t || !(await this.canLeave())) return;
    this.draft.set(draftFromTemplate(t));
    this.saved.set(blankDraft());
    this.pane.set('codes');
    this.notices.success(`تم تطبيق قالب «${t.name}» — يمكنك مراجعته وحفظه.`);
  }

  protected applyTemplate(id: string): void {
    const t = ROLE_TEMPLATES.find((x) => x.id === id);
    if (!t || this.readonly()) return;
    const next = applyTemplate(this.draft(), t);
    this.draft.set(next);
    this.notices.success(`طُبقت صلاحيات قالب «${t.name}» (${next.permissions.length} صلاحية)`);
  }

  protected undo(): void {
    this.draft.set(this.saved());
    this.notices.info('تم التراجع عن التعديلات غير المحفوظة');
  }

  async save(): Promise<void> {
    if (this.busy() || this.readonly()) return;
    const d = this.draft();
    const name = d.name.trim();
    if (!name) return this.nameError.set('اسم الدور مطلوب');
    this.nameError.set(null);
    if (!roleWithinEditor(this.auth.currentUser(), d)) {
      this.notices.error(BEYOND_EDITOR_TEXT);
      return;
    }
    this.busy.set(true);
    const body = { name, description: d.description.trim(), permissions: d.permissions, base_kind: d.base_kind };
    try {
      const role = this.current();
      const saved = role ? await this.service.updateRole(role, body) : await this.service.createRole(body);
      this.notices.success(role ? `حُفظ الدور «${name}» بنجاح — يسري فوراً على كل من يحمله` : `أُنشئ الدور الجديد «${name}» بنجاح`);
      await this.load(saved.id);
    } catch (e) {
      const body = errorBody(e);
      const field = Array.isArray(body['name']) ? String(body['name'][0]) : null;
      if (field) this.nameError.set(field);
      else this.notices.error(failureText(body, 'تعذّر حفظ الدور'));
    } finally {
      this.busy.set(false);
    }
  }

  async copy(): Promise<void> {
    const role = this.current();
    if (!role || this.busy() || !this.canManage()) return;
    if (!roleWithinEditor(this.auth.currentUser(), role)) {
      this.notices.error(BEYOND_EDITOR_TEXT);
      return;
    }
    this.busy.set(true);
    try {
      const made = await this.service.copyRole(role.id);
      this.notices.success(`نُسخ الدور إلى «${made.name}»`);
      await this.load(made.id);
    } catch (e) {
      this.notices.error(failureText(errorBody(e), 'تعذّر نسخ الدور'));
    } finally {
      this.busy.set(false);
    }
  }

  async remove(): Promise<void> {
    const role = this.current();
    if (!role || role.is_system || this.busy() || !this.canManage()) return;
    if ((role.users_count ?? 0) > 0) {
      this.notices.error('الدور مُسنَد إلى مستخدمين — انقلهم أوّلاً إلى دور آخر');
      return;
    }
    const answer = await this.confirm.ask({ title: 'حذف الدور', message: `سيُحذف الدور «${role.name}».`, deleting: role.name, confirmLabel: 'نعم، حذف الدور', cancelLabel: 'تراجع' });
    if (answer.choice !== 'confirm') return;
    this.busy.set(true);
    try {
      await this.service.deleteRole(role.id);
      this.notices.success('حُذف الدور بنجاح');
      await this.load(null);
    } catch (e) {
      this.notices.error(failureText(errorBody(e), 'تعذّر حذف الدور'));
    } finally {
      this.busy.set(false);
    }
  }

  protected showPane(p: Pane): void {
    this.pane.set(p);
    if (p === 'holders' && this.holders() === null) void this.loadHolders();
  }

  private async loadHolders(): Promise<void> {
    const role = this.current();
    if (!role) return this.holders.set([]);
    const ticket = ++this.holdersTicket;
    try {
      const users = await this.service.holders(role.id);
      if (ticket === this.holdersTicket) this.holders.set(users);
    } catch (e) {
      if (ticket === this.holdersTicket && !this.screen.failed(e)) this.holders.set([]);
    }
  }

  protected label(code: string): string {
    return permissionOf(code)?.label ?? code;
  }

  protected kindLabel(kind: string | undefined): string {
    return BASE_KIND_LABELS[kind ?? ''] ?? kind ?? '';
  }
}
