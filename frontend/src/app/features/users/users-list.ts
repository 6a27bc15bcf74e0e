import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { RouterLink } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { errorBody, failureText } from '../../core/session/http-errors';
import { heldCodes, isAdministrator } from '../../core/session/permissions';
import { ReachabilityService } from '../../core/session/reachability.service';
import { AppCan, FallbackScreen, OfflineGate } from '../../shared';
import { ManagedUser } from './permission-types';
import { userRoleLabel } from './role-analysis';
import { UsersService } from './users.service';

/** The rights column of the users table: the summary, and the exceptions as "+grants / −revocations" when there are any. */
export function rightsText(u: ManagedUser): { summary: string; exceptions: string | null } {
  if (isAdministrator(u)) return { summary: 'جميع الصلاحيات', exceptions: null };
  const summary = [u.access_role_name, `${heldCodes(u).size} صلاحية`].filter(Boolean).join(' · ');
  const plus = u.granted_permissions?.length ?? 0;
  const minus = u.revoked_permissions?.length ?? 0;
  return { summary, exceptions: plus || minus ? `+${plus} / −${minus}` : null };
}

/** The users tab: every account with its role, state and rights; edit and delete by permission. */
@Component({
  selector: 'app-users-list',
  imports: [RouterLink, AppCan, OfflineGate],
  template: `
    @if (screen.gate()) {
      <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
    } @else {
      <header class="p-head">
        <div class="p-head__text"><h1>إدارة حسابات المستخدمين</h1><p>إنشاء حسابات جديدة للنظام وتحديد الصلاحيات المخصصة لكل مستخدم بدقة</p></div>
        <span class="spacer"></span>
        <a *appCan="'users.create'" class="btn btn--primary" routerLink="/users/new" data-testid="user-new">إضافة مستخدم جديد</a>
      </header>
      <div class="p-card">
        @if (loading()) { <p class="p-note">جاري تحميل حسابات المستخدمين...</p> }
        @else if (failed()) { <p class="p-error" role="alert">فشل تحميل قائمة المستخدمين</p> }
        @else if (!users().length) { <p class="p-note">لا يوجد مستخدمين آخرين مضافين حالياً</p> }
        @else {
          <table class="kit-plain-table" data-testid="users-table">
            <thead><tr><th>الاسم الكامل</th><th>اسم المستخدم</th><th>الدور</th><th>الحالة</th><th>الصلاحيات الممنوحة</th><th>الإجراءات</th></tr></thead>
            <tbody>
              @for (u of users(); track u.id) {
                <tr data-testid="user-row" [attr.data-username]="u.username">
                  <td><strong>{{ u.full_name }}</strong>@if (u.email) { <div class="p-note">{{ u.email }}</div> }</td>
                  <td><bdi>{{ u.username }}</bdi>@if (u.phone) { <div class="p-note"><bdi>{{ u.phone }}</bdi>@if (u.phone_verified) { · واتساب مؤكّد }</div> }</td>
                  <td>{{ roleLabel(u.role) }}</td>
                  <td><span class="p-tag">{{ u.is_active === false ? 'معطل' : 'نشط' }}</span></td>
                  <td data-testid="user-rights">@let r = rights(u); {{ r.summary }}@if (r.exceptions) { · استثناءات: <bdi dir="ltr">{{ r.exceptions }}</bdi> }</td>
                  <td><div class="p-actions">
                    <a *appCan="'users.edit'" class="btn btn--small" data-testid="user-edit" [routerLink]="['/users', u.id, 'edit']">تعديل</a>
                    <button *appCan="'users.delete'" type="button" class="btn btn--small btn--danger" data-testid="user-delete" (click)="remove(u)">حذف</button>
                  </div></td>
                </tr>
              }
            </tbody>
          </table>
        }
      </div>
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class UsersList {
  private readonly service = inject(UsersService);
  private readonly reach = inject(ReachabilityService);
  private readonly confirm = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  protected readonly screen = new FallbackScreen<ManagedUser[]>(() => this.load());
  protected readonly users = signal<ManagedUser[]>([]);
  protected readonly loading = signal(true);
  protected readonly failed = signal(false);
  protected readonly roleLabel = userRoleLabel;
  protected readonly rights = rightsText;

  constructor() {
    void this.load();
  }

  async load(): Promise<void> {
    if (!this.reach.isOnline()) return this.screen.offline();
    this.failed.set(false);
    try {
      const users = await this.service.users();
      this.users.set(users);
      this.screen.show({ data: users, fromCache: false, savedAt: null });
    } catch (e) {
      if (!this.screen.failed(e)) this.failed.set(true);
    } finally {
      this.loading.set(false);
    }
  }

  protected async remove(u: ManagedUser): Promise<void> {
    const name = u.full_name || u.username;
    const answer = await this.confirm.ask({
      title: 'حذف مستخدم', deleting: `${u.username} — ${name}`,
      message: 'سيتم تعطيل هذا الحساب ومنعه من تسجيل الدخول إلى النظام.', confirmLabel: 'تأكيد الحذف', cancelLabel: 'تراجع',
    });
    if (answer.choice !== 'confirm') return;
    try {
      await this.service.deleteUser(u.id);
      this.notices.success('تم حذف المستخدم وتعطيل حسابه بنجاح');
      await this.load();
    } catch (e) {
      this.notices.error(failureText(errorBody(e), 'حدث خطأ أثناء حذف المستخدم'));
    }
  }
}
