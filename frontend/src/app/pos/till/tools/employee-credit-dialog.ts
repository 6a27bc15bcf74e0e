import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { MoneyDecimals, Thousandths, moneyToText } from '../../../core/money';
import { NoticeService } from '../../../core/notices/notice.service';
import { ReachabilityService } from '../../../core/session/reachability.service';
import { KitDialogFrame } from '../../../shared';
import { errorBody, fieldText } from '../../../core/session/http-errors';
import { StaffAccountService } from '../../client-panel/staff-account.service';
import { StaffAccount, staffPayLine, staffRoom } from '../../client-panel/staff-accounts';
import { TillClient, TillClients } from '../../../domain/clients/till-clients';

export interface EmployeeCreditData {
  /** The cart's total, for what each salary keeps after it. */
  total: Thousandths;
  decimals: MoneyDecimals;
}

/** A staff member buys on credit: picked here, the member's client account (opened on the server when there is none) becomes the sale's client. */
@Component({
  selector: 'app-till-employee-credit',
  imports: [FormsModule, KitDialogFrame],
  template: `
    <kit-dialog-frame title="البيع على حساب موظف" testId="employee-credit-dialog">
      <p class="muted">يُسجَّل آجلاً على حسابه ويُقترح خصمه من راتبه</p>
      <input class="k-input" data-testid="employee-search" placeholder="ابحث باسم الموظف أو رقمه..." [ngModel]="query()" (ngModelChange)="query.set($event)" />
      @if (loaded()) {
        <ul class="ec__list">
          @for (r of shown(); track r.account.id) {
            <li><button type="button" class="ec__item" data-testid="employee-row" [disabled]="busy() === r.account.id" (click)="pick(r.account)">
              <span><strong>{{ r.account.name }}</strong><span class="muted">{{ r.pay }}</span></span>
              @if (r.left !== null) { <span [class.ec__over]="r.over" data-testid="employee-left">يبقى بعد الفاتورة {{ r.left }}</span> }
            </button></li>
          } @empty { <li class="muted">{{ query().trim() ? 'لا موظف بهذا الاسم.' : 'لا موظفين على رأس عملهم.' }}</li> }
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
    .ec__over { color: var(--k-danger); font-weight: 700; }
    .ec__error { color: var(--k-danger); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class EmployeeCreditDialog {
  protected readonly ref = inject<DialogRef<TillClient>>(DialogRef);
  private readonly data = inject<EmployeeCreditData>(DIALOG_DATA);
  private readonly staff = inject(StaffAccountService);
  private readonly clients = inject(TillClients);
  private readonly reach = inject(ReachabilityService);
  private readonly notices = inject(NoticeService);
  protected readonly loaded = signal(false);
  protected readonly loadError = signal<string | null>(null);
  protected readonly query = signal('');
  protected readonly busy = signal<number | string | null>(null);
  protected readonly shown = computed(() => {
    const q = this.query().trim();
    const money = (t: Thousandths) => moneyToText(t, this.data.decimals);
    return this.staff.accounts()
      .filter((a) => !q || a.name.includes(q) || String(a.employee_code ?? '').includes(q))
      .map((account) => {
        const room = staffRoom(account, this.data.total, this.balanceOf(account));
        return { account, pay: staffPayLine(account, room, money), left: room.remainingAfter === null ? null : money(room.remainingAfter), over: room.exceeds };
      });
  });

  constructor() {
    this.staff.load().then(() => this.loaded.set(true), () => this.loadError.set('تعذّر تحميل قائمة الموظفين — تحقق من الاتصال.'));
  }

  /** The account's balance as the till's client list knows it. */
  private balanceOf(a: StaffAccount): string | null {
    if (a.client_id === null || a.client_id === undefined) return null;
    return this.clients.clients().find((c) => String(c.id) === String(a.client_id))?.balance ?? null;
  }

  protected async pick(a: StaffAccount): Promise<void> {
    if (this.busy() !== null) return;
    const known = a.client_id === null || a.client_id === undefined ? undefined : this.clients.clients().find((c) => String(c.id) === String(a.client_id));
    if (!this.reach.isOnline()) {
      if (known) return this.ref.close(known);
      return void this.notices.error('فتح حساب الموظف يحتاج اتصالاً بالخادم');
    }
    this.busy.set(a.id);
    try {
      const opened = await this.staff.open(a);
      const client: TillClient = { id: opened.client.id, name: opened.client.client_name || a.name, balance: String(opened.client.balance ?? '0') };
      if (opened.created) {
        this.clients.remember(client);
        this.notices.success(`فُتح حساب ${a.name} كزبون`);
      }
      this.ref.close(client);
    } catch (e) {
      this.notices.error(fieldText(errorBody(e), 'detail') ?? 'تعذّر فتح حساب الموظف');
    } finally {
      this.busy.set(null);
    }
  }
}
