import { MoneyPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, computed, effect, inject, signal, untracked } from '@angular/core';
import { toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { todayIn } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDateInput, KitDialogService, NoLocalCopyNotice } from '../../shared';
import { METHOD_LABELS } from '../../domain/parties/funds';
import { PartyStore, serverMessage } from '../../domain/parties/party-store';
import { VoucherService } from '../../domain/parties/voucher.service';
import { SupplierService } from '../../domain/suppliers/supplier.service';
import { VoucherEditData, VoucherEditDialog } from './voucher-edit-dialog';
import { VoucherPrintDialog } from './voucher-print-dialog';
import {
  CHECK_LABELS, CHECK_STATUS_FAILED, CHECK_STATUS_OFFLINE, VOUCHER_CANCELLED, VOUCHER_CANCEL_FAILED, cancelPlan, checkStatusQuestion, editable,
} from './voucher-rules';

type Row = Record<string, unknown>;

/** The supplier payment vouchers: the server's pages, else the device's vouchers with pending ones and pending edits. */
@Component({
  selector: 'app-voucher-archive',
  imports: [MoneyPipe, KitDateInput, NoLocalCopyNotice],
  template: `
    <div class="p-filters p-card">
      <select class="k-input" aria-label="الطريقة" [value]="method()" (change)="method.set($any($event.target).value)">
        <option value="">كل الطرق</option>
        @for (m of methods; track m) { <option [value]="m">{{ label(m) }}</option> }
      </select>
      <label>من <kit-date-input [value]="from()" (valueChange)="from.set($event)" /></label>
      <label>إلى <kit-date-input [value]="to()" (valueChange)="to.set($event)" /></label>
    </div>
    @if (offline() && !noCopy.shown()) { <p class="k-alert k-alert--warning" data-testid="archive-offline">عرض محلي بلا اتصال</p> }
    <app-no-local-copy #noCopy [tables]="['supplier_payments']" (retry)="reload(params)" />
    @if (error()) { <p class="k-alert k-alert--error">{{ error() }}</p> }
    <table class="kit-plain-table" data-testid="archive-table">
      <thead><tr><th>التاريخ</th><th>الرقم</th><th>المورد</th><th>الطريقة</th><th class="num">المبلغ</th><th>الشيك</th><th></th></tr></thead>
      <tbody>
        @for (v of rows(); track v['id']) {
          <tr data-testid="archive-row">
            <td>{{ day(v) }}</td>
            <td>{{ v['serial'] || 'بانتظار الترقيم' }} @if (v['is_pending_sync']) { <span class="p-pending" data-testid="archive-pending">معلّق</span> }</td>
            <td>{{ v['supplier_name'] || 'مورّد' }}</td><td>{{ label(v['payment_method']) }}</td>
            <td class="num" data-testid="archive-amount">{{ v['amount'] | money }}</td>
            <td>
              @if (v['payment_method'] === 'check') {
                @if (can('suppliers.pay') && !v['is_cancelled']) {
                  <select class="k-input" data-testid="archive-check-status" aria-label="حالة الشيك" [value]="v['check_status'] || 'pending'"
                    (change)="changeCheck(v, $any($event.target))">
                    @for (c of checkStatuses; track c) { <option [value]="c">{{ checkLabel(c) }}</option> }
                  </select>
                } @else { {{ checkLabel(v['check_status']) }} }
              }
              @if (overdue(v)) { <span class="p-pending">متأخر</span> }
            </td>
            <td class="p-row">
              @if (!isOffline(v)) { <button type="button" class="btn btn--small" data-testid="archive-preview" (click)="printDialog(v)">معاينة</button> }
              @if (v['is_cancelled']) { <span class="p-note" data-testid="archive-cancelled">ملغى</span> } @else {
                @if (can('suppliers.pay') && editable(v)) { <button type="button" class="btn btn--small" data-testid="archive-edit" (click)="edit(v)">تعديل</button> }
                @if (can('suppliers.cancel_payment')) { <button type="button" class="btn btn--small" data-testid="archive-cancel" (click)="cancel(v)">إلغاء</button> }
              }
            </td>
          </tr>
        } @empty { @if (!noCopy.shown()) { <tr><td colspan="7" class="p-note">لا سندات</td></tr> } }
      </tbody>
    </table>
    <p class="p-note" data-testid="archive-total">مجموع الصفحة {{ total() | money }}</p>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class VoucherArchiveComponent {
  private readonly suppliers = inject(SupplierService);
  private readonly vouchers = inject(VoucherService);
  private readonly data = inject(PartyStore);
  private readonly auth = inject(AuthService);
  private readonly confirm = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  private readonly dialogs = inject(KitDialogService);
  private readonly money = inject(CurrencyConfigService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly methods = ['cash', 'bank_transfer', 'bank', 'check', 'clearing', 'offset'];
  protected readonly checkStatuses = Object.keys(CHECK_LABELS);
  protected readonly editable = editable;
  protected params: Record<string, string> = {};
  protected readonly method = signal('');
  protected readonly from = signal('');
  protected readonly to = signal('');
  protected readonly rows = signal<Row[]>([]);
  protected readonly offline = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly total = computed(() => this.rows().filter((v) => v['is_cancelled'] !== true).reduce((s, v) => s + toThousandthsOr(v['amount'], 0), 0) / 1000);
  private load = 0;

  constructor() {
    effect(() => {
      const params: Record<string, string> = {};
      if (this.method()) params['payment_method'] = this.method();
      if (this.from()) params['start_date'] = this.from();
      if (this.to()) params['end_date'] = this.to();
      this.reach.isOnline();
      this.params = params;
      untracked(() => void this.reload(params));
    });
  }

  /** A voucher still on the device: nothing to read back from the server yet. */
  protected isOffline(v: Row): boolean {
    return String(v['id'] ?? '').startsWith('offline-') || v['is_pending_sync'] === true;
  }

  protected can(permission: string): boolean {
    return this.auth.can(permission);
  }

  protected label(m: unknown): string {
    return METHOD_LABELS[String(m ?? '')] ?? String(m ?? '—');
  }

  protected checkLabel(s: unknown): string {
    return CHECK_LABELS[String(s ?? 'pending')] ?? String(s);
  }

  protected day(v: Row): string {
    return String(v['payment_date'] ?? v['created_at'] ?? '').slice(0, 10);
  }

  /** A pending cheque whose due date has passed. */
  protected overdue(v: Row): boolean {
    return (v['check_status'] ?? 'pending') === 'pending' && !!v['due_date'] && String(v['due_date']) < todayIn(this.settings.regionalSettings().timezone || 'UTC');
  }

  /** The voucher as it prints, with its signatures and notice picture; an attached picture shows in the list next time it is read. */
  protected async printDialog(v: Row): Promise<void> {
    await this.dialogs.open<void, Row>(VoucherPrintDialog, v);
  }

  protected async edit(v: Row): Promise<void> {
    let voucher: Row;
    try {
      voucher = { ...v, ...(await this.vouchers.getSupplierPayment(String(v['id']))) };
    } catch {
      this.notices.error('تعذر تحميل بيانات سند الصرف');
      return;
    }
    const saved = await this.dialogs.open<Row, VoucherEditData>(VoucherEditDialog, { voucher, funds: await this.data.funds(), decimals: this.settings.shopDecimals() });
    if (saved) await this.reload(this.params);
  }

  protected async cancel(v: Row): Promise<void> {
    const plan = cancelPlan(v, this.money.format(v['amount']));
    if ('refused' in plan) {
      this.notices.warning(plan.refused);
      return;
    }
    const answer = await this.confirm.ask({ title: plan.title, message: plan.message, confirmLabel: plan.confirmLabel, cancelLabel: 'تراجع' });
    if (answer.choice !== 'confirm') return;
    try {
      const reply = await this.vouchers.cancelSupplierPayment(v);
      this.notices.success(typeof reply['message'] === 'string' && reply['folded_locally'] ? reply['message'] : VOUCHER_CANCELLED);
      await this.reload(this.params);
    } catch (e) {
      this.notices.error(serverMessage(e, [], VOUCHER_CANCEL_FAILED));
    }
  }

  /** A cheque's new status, online only; the old one comes back when refused or failed. */
  protected async changeCheck(v: Row, select: HTMLSelectElement): Promise<void> {
    const old = String(v['check_status'] ?? 'pending');
    const wanted = select.value;
    const restore = () => (select.value = old);
    if (!this.reach.isOnline()) {
      restore();
      this.notices.warning(CHECK_STATUS_OFFLINE);
      return;
    }
    const q = checkStatusQuestion(wanted);
    if ((await this.confirm.ask({ title: q.title, message: q.message, confirmLabel: 'تأكيد', cancelLabel: 'تراجع', type: 'warning' })).choice !== 'confirm') {
      restore();
      return;
    }
    try {
      const updated = await this.vouchers.setCheckStatus(String(v['id']), wanted);
      this.rows.update((list) => list.map((r) => (r === v ? { ...r, ...updated, check_status: updated['check_status'] ?? wanted } : r)));
    } catch (e) {
      restore();
      this.notices.error(serverMessage(e, [], CHECK_STATUS_FAILED));
    }
  }

  protected async reload(params: Record<string, string>): Promise<void> {
    const ticket = ++this.load;
    try {
      const reply = await this.suppliers.getPaymentsArchive({ ...params, page: '1' });
      if (ticket !== this.load) return;
      this.rows.set((reply['results'] as Row[]) ?? []);
      this.offline.set(reply['is_offline_snapshot'] === true);
      this.error.set(null);
    } catch (e) {
      if (ticket === this.load) this.error.set(serverMessage(e, [], 'تعذّر تحميل سندات الصرف'));
    }
  }
}
