import { HttpClient } from '@angular/common/http';
import { DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { firstValueFrom } from 'rxjs';
import { NoticeService } from '../../../core/notices/notice.service';
import { listOf } from '../../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../../core/session/api-paths';
import { ReachabilityService } from '../../../core/session/reachability.service';
import { KitDialogFrame } from '../../../shared';
import { TillClient } from '../till-clients';

interface Employee {
  id: number | string;
  name: string;
  job_title?: string;
  client?: number | string | null;
  client_name?: string;
}

/** A staff member buys on credit: picked here, the member's client account (opened on the server when there is none) becomes the sale's client. */
@Component({
  selector: 'app-till-employee-credit',
  imports: [FormsModule, KitDialogFrame],
  template: `
    <kit-dialog-frame title="بيع آجل لموظف" testId="employee-credit-dialog">
      <input class="k-input" data-testid="employee-search" placeholder="ابحث باسم الموظف" [ngModel]="query()" (ngModelChange)="query.set($event)" />
      @if (employees(); as list) {
        <ul class="ec__list">
          @for (e of shown(); track e.id) {
            <li><button type="button" class="ec__item" data-testid="employee-row" [disabled]="busy()" (click)="pick(e)">
              <span>{{ e.name }}@if (e.job_title) { <span class="muted"> · {{ e.job_title }}</span> }</span>
              <span class="muted">{{ e.client ? 'له حساب' : 'بلا حساب' }}</span>
            </button></li>
          } @empty { <li class="muted">لا يوجد موظفون</li> }
        </ul>
      } @else if (loadError()) {
        <p class="ec__error" role="alert" data-testid="employee-error">{{ loadError() }}</p>
      } @else {
        <p class="muted">جارٍ التحميل…</p>
      }
      <div kitDialogActions><button type="button" class="btn" (click)="ref.close()">إلغاء</button></div>
    </kit-dialog-frame>
  `,
  styles: `
    .ec__list { list-style: none; margin: 10px 0 0; padding: 0; max-height: 300px; overflow: auto; }
    .ec__item { display: flex; justify-content: space-between; width: 100%; gap: 10px; border: 0; background: none; padding: 8px 10px; border-radius: 8px; font: inherit; cursor: pointer; text-align: start; }
    .ec__item:hover { background: var(--k-primary-soft); }
    .ec__error { color: var(--k-danger); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class EmployeeCreditDialog {
  protected readonly ref = inject<DialogRef<TillClient>>(DialogRef);
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly notices = inject(NoticeService);
  protected readonly employees = signal<Employee[] | null>(null);
  protected readonly loadError = signal<string | null>(null);
  protected readonly query = signal('');
  protected readonly busy = signal(false);
  protected readonly shown = computed(() => {
    const q = this.query().trim();
    return (this.employees() ?? []).filter((e) => !q || e.name.includes(q));
  });

  constructor() {
    void this.load();
  }

  private async load(): Promise<void> {
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'hr/employees/'), { params: { is_active: 'true' } }));
      this.employees.set(listOf<Employee>(reply));
    } catch {
      this.loadError.set('تعذّر تحميل قائمة الموظفين — تحقق من الاتصال.');
    }
  }

  protected async pick(e: Employee): Promise<void> {
    if (e.client !== null && e.client !== undefined && e.client !== '') return this.ref.close({ id: e.client, name: e.client_name || e.name });
    if (!this.reach.isOnline()) return void this.notices.error('فتح حساب الموظف يحتاج اتصالاً بالخادم');
    this.busy.set(true);
    try {
      const linked = await firstValueFrom(this.http.post<Employee>(apiUrl(API_PREFIX, `hr/employees/${encodeURIComponent(String(e.id))}/link_client/`), { create: true }));
      if (linked?.client === null || linked?.client === undefined) throw new Error('no client');
      this.notices.success(`فُتح حساب ${e.name} كزبون`);
      this.ref.close({ id: linked.client, name: linked.client_name || e.name, balance: '0' });
    } catch {
      this.notices.error('تعذّر فتح حساب الموظف');
    } finally {
      this.busy.set(false);
    }
  }
}
