import { MoneyPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, ElementRef, effect, inject, signal, untracked } from '@angular/core';
import { Router } from '@angular/router';
import { toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { openExternalUrl } from '../../core/platform/safe-url';
import { KitCell, KitColumn, KitDialogService, KitPopover, KitVirtualTable, NoLocalCopyNotice } from '../../shared';
import { PartyPage } from '../../domain/parties/local-directory';
import { AddressFilter } from '../parties/address-filter';
import { PARTY_ORDERINGS, PartyFilter, STATUS_CHIPS } from '../../domain/parties/party-filter';
import { PartyStore, serverMessage } from '../../domain/parties/party-store';
import { BankAccountDialog } from './bank-account-dialog';
import { OpeningBalanceData, OpeningBalanceDialog } from './opening-balance-dialog';
import { QuickPayData, QuickPayDialog } from './quick-pay-dialog';
import { SupplierProfileDialog } from './supplier-profile-dialog';
import { SupplierService } from '../../domain/suppliers/supplier.service';

type Row = Record<string, unknown>;

export const PAY_REFUSED = 'ليس لديك صلاحية صرف دفعات للموردين';
export const WIPE_PERMISSIONS = ['suppliers.delete', 'suppliers.cancel_payment', 'purchases.cancel', 'purchases.cancel_return'];
export const WIPE_REFUSED = 'الحذف الجذري يتطلّب صلاحيات حذف المورد وإلغاء سنداته وفواتيره ومرتجعاته';
export const WIPE_NAME_MISMATCH = 'الاسم المدخل غير متطابق';

/** The supplier directory: filters from the address, KPIs, the list and the row actions. */
@Component({
  selector: 'app-suppliers-directory',
  imports: [MoneyPipe, KitVirtualTable, KitCell, KitPopover, NoLocalCopyNotice],
  template: `
    @if (kpis(); as k) {
      <div class="p-summary">
        <div class="p-card"><span class="muted">مستحقات الموردين</span><strong class="p-debt" data-testid="kpi-payables">{{ k['total_payables'] | money }}</strong></div>
        <div class="p-card"><span class="muted">موردون لهم علينا</span><strong>{{ k['creditor_count'] }}</strong></div>
        <div class="p-card"><span class="muted">الموردون الفعّالون</span><strong>{{ k['active_count'] }} / {{ k['total_count'] }}</strong></div>
      </div>
    }
    <div class="p-filters p-card">
      <input class="k-input p-search" type="search" placeholder="بحث بالاسم أو الهاتف أو الرقم" data-testid="suppliers-search" [value]="filter().q" (input)="setQ($any($event.target).value)" />
      <select class="k-input" aria-label="الترتيب" [value]="filter().ordering" (change)="patch({ ordering: $any($event.target).value })">
        @for (o of orderings; track o.id) { <option [value]="o.id">{{ o.label }}</option> }
      </select>
      @if (can('suppliers.create')) {
        <button type="button" class="btn btn--primary" data-testid="supplier-add" (click)="router.navigate(['/suppliers/new'])">إضافة مورد</button>
        <button type="button" class="btn" data-testid="supplier-import" (click)="router.navigate(['/suppliers/import-statement'])">استيراد كشف</button>
      }
      @if (can('suppliers.delete')) {
        <button type="button" class="btn" data-testid="suppliers-deleted" [attr.aria-pressed]="showDeleted()" (click)="toggleDeleted()">المحذوفون والاسترجاع</button>
      }
    </div>
    <div class="p-chips">
      @for (c of chips; track c.id) {
        <button type="button" class="p-chip" [attr.data-testid]="'chip-' + c.id" [attr.aria-pressed]="filter().status === c.id" (click)="patch({ status: c.id })">{{ c.label }}</button>
      }
    </div>
    @if (summary(); as s) {
      <p class="p-note" data-testid="suppliers-summary">{{ s['count'] }} مورد — له علينا {{ s['total_payable'] | money }} — لنا عليهم {{ s['total_receivable'] | money }}</p>
    }
    <app-no-local-copy #noCopy [tables]="['suppliers']" (retry)="reload()" />
    @if (offline() && !noCopy.shown()) { <p class="k-alert k-alert--warning" data-testid="suppliers-offline">عرض محلي بلا اتصال</p> }
    @if (error()) { <p class="k-alert k-alert--error">{{ error() }}</p> }
    <kit-virtual-table class="p-list" testId="suppliers-table" [rows]="rows()" [columns]="columns" [rowHeight]="48" [emptyText]="noCopy.shown() ? '' : 'لا يوجد موردون مطابقون'"
      (rowClick)="openProfile($event.row)">
      <ng-template kitCell="name" let-row><bdi data-testid="supplier-name">{{ row.supplier_name }}</bdi></ng-template>
      <ng-template kitCell="phone" let-row><bdi dir="ltr">{{ row.phone }}</bdi></ng-template>
      <ng-template kitCell="balance" let-row><span data-testid="supplier-balance" [class]="tone(row.balance)">{{ row.balance | money }}</span></ng-template>
      <ng-template kitCell="actions" let-row>
        <div class="p-actions" (click)="$event.stopPropagation()">
          @if (showDeleted()) {
            <button type="button" class="btn btn--small" data-testid="supplier-restore" (click)="restore(row)">استعادة</button>
          } @else {
            <button type="button" class="btn btn--small" data-testid="supplier-pay" (click)="pay(row)">سداد</button>
            @if (can('suppliers.edit')) {
              <button type="button" class="btn btn--small" data-testid="supplier-edit" (click)="router.navigate(['/suppliers', row.id, 'edit'])">تعديل</button>
              <button type="button" class="btn btn--small" data-testid="supplier-banks" (click)="banks(row)">حساب بنكي</button>
            }
            @if (row.phone || can('suppliers.edit') || can('accounting.party_opening') || can('suppliers.delete')) {
              <button type="button" class="btn btn--small" data-testid="supplier-more" aria-label="المزيد" (click)="more($event, row)">⋯</button>
            }
          }
        </div>
      </ng-template>
    </kit-virtual-table>
    @if (menuAnchor(); as anchor) {
      <kit-popover [anchor]="anchor" [open]="!!menuRow()" (openChange)="$event || menuRow.set(null)" [matchWidth]="false" testId="supplier-menu">
        @if (menuRow(); as row) {
          <div class="p-menu" (click)="menuRow.set(null)">
            @if (row['phone']) {
              <button type="button" class="btn btn--small" data-testid="supplier-copy-phone" (click)="copyPhone(row)">نسخ الرقم</button>
              <a class="btn btn--small" data-testid="supplier-call" [href]="'tel:' + row['phone']">اتصال</a>
              <button type="button" class="btn btn--small" data-testid="supplier-whatsapp" (click)="whatsapp(row)">واتساب</button>
            }
            @if (can('suppliers.edit') || can('accounting.party_opening')) {
              <button type="button" class="btn btn--small" data-testid="supplier-opening-balance" (click)="opening(row)">الرصيد الافتتاحي</button>
            }
            @if (can('suppliers.delete')) {
              <button type="button" class="btn btn--small" data-testid="supplier-delete" (click)="remove(row)">حذف</button>
              <button type="button" class="btn btn--small btn--danger" data-testid="supplier-wipe" (click)="wipe(row)">حذف جذري</button>
            }
          </div>
        }
      </kit-popover>
    }
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SuppliersDirectoryComponent {
  protected readonly router = inject(Router);
  private readonly suppliers = inject(SupplierService);
  private readonly data = inject(PartyStore);
  private readonly auth = inject(AuthService);
  private readonly money = inject(CurrencyConfigService);
  private readonly settings = inject(StoreSettingsService);
  private readonly dialogs = inject(KitDialogService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly reach = inject(ReachabilityService);
  protected readonly orderings = PARTY_ORDERINGS.filter((o) => o.id !== 'last-payment' && o.id !== 'last-purchase');
  protected readonly chips = STATUS_CHIPS.supplier;
  private readonly bar = new AddressFilter('supplier');
  protected readonly filter = this.bar.filter;
  protected readonly rows = signal<Row[]>([]);
  protected readonly summary = signal<Row | null>(null);
  protected readonly kpis = signal<Row | null>(null);
  protected readonly offline = signal(false);
  protected readonly error = signal<string | null>(null);
  /** The deleted list: page 1 of 100 deleted suppliers by name, each to restore. */
  protected readonly showDeleted = signal(false);
  protected readonly menuRow = signal<Row | null>(null);
  protected readonly menuAnchor = signal<ElementRef<HTMLElement> | null>(null);
  private load = 0;

  protected readonly columns: KitColumn<Row>[] = [
    { key: 'serial', header: 'الرقم', width: '90px', text: (r) => String(r['serial'] ?? '') },
    { key: 'name', header: 'المورد', width: 'minmax(160px, 2fr)' },
    { key: 'phone', header: 'الهاتف', width: 'minmax(110px, 1fr)' },
    { key: 'balance', header: 'الرصيد', width: 'minmax(110px, 1fr)', align: 'end' },
    { key: 'banks', header: 'حسابات', width: '70px', align: 'center', text: (r) => String(Array.isArray(r['bank_accounts']) ? r['bank_accounts'].length : 0) },
    { key: 'actions', header: '', width: 'minmax(260px, auto)' },
  ];

  constructor() {
    effect(() => {
      this.filter();
      this.showDeleted();
      this.reach.isOnline();
      untracked(() => void this.reload());
    });
  }

  /** A row opens the supplier's whole file; its statement is one click further. */
  protected openProfile(row: Row): void {
    void this.dialogs.open<void, { id: string; name: string }>(SupplierProfileDialog, { id: String(row['id']), name: String(row['supplier_name'] ?? '') });
  }

  protected can(p: string): boolean {
    this.auth.currentUser();
    return this.auth.can(p);
  }

  protected tone(v: unknown): string {
    const m = toThousandthsOr(v, 0);
    return m > 0 ? 'p-debt' : m < 0 ? 'p-credit' : 'p-zero';
  }

  protected patch(changes: Partial<PartyFilter>): void {
    this.bar.patch(changes);
  }

  protected setQ(text: string): void {
    this.bar.type(text);
  }

  async reload(): Promise<void> {
    const ticket = ++this.load;
    this.error.set(null);
    try {
      // The funds are read with the page, so that a quick payment has them also once the connection is gone.
      const deleted = this.showDeleted();
      const filter = deleted ? { ...this.filter(), ordering: 'alphabetical' } : this.filter();
      const [page, summary, kpis] = await Promise.all([
        this.suppliers.getSuppliersPage(filter, 1, deleted ? 100 : 50, deleted), this.suppliers.getFilterSummary(filter, deleted), this.suppliers.getSupplierKpis(), this.data.funds(),
      ]);
      if (ticket !== this.load) return;
      this.rows.set((page as PartyPage).results);
      this.offline.set(page.is_offline_snapshot === true);
      this.summary.set(summary);
      this.kpis.set(kpis);
    } catch (e) {
      if (ticket === this.load) this.error.set(serverMessage(e, [], 'تعذّر تحميل قائمة الموردين'));
    }
  }

  protected async pay(row: Row): Promise<void> {
    if (!this.can('suppliers.pay')) {
      this.notices.error(PAY_REFUSED);
      return;
    }
    const [supplier, funds, invoices] = await Promise.all([
      this.suppliers.getSupplier(String(row['id'])).catch(() => row), this.data.funds(), this.suppliers.getOpenInvoices(String(row['id'])).catch(() => []),
    ]);
    const saved = await this.dialogs.open<Row, QuickPayData>(QuickPayDialog, { supplier: { ...row, ...supplier }, funds, invoices, decimals: this.settings.shopDecimals() });
    if (saved) await this.reload();
  }

  protected async banks(row: Row): Promise<void> {
    const saved = await this.dialogs.open<Row, Row>(BankAccountDialog, row);
    if (saved) await this.reload();
  }

  protected async remove(row: Row): Promise<void> {
    const name = String(row['supplier_name'] ?? '');
    const answer = await this.confirm.ask({ title: 'حذف المورد', message: `هل أنت متأكد من حذف المورد "${name}"؟ سيتم نقله إلى سلة المحذوفات ويمكن استعادته لاحقاً.`, confirmLabel: 'نعم، حذف المورد', deleting: name });
    if (answer.choice !== 'confirm') return;
    try {
      await this.suppliers.deleteSupplier(String(row['id']));
      this.notices.success(`تم حذف المورد "${name}" بنجاح`);
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'تعذّر حذف المورد، قد يحتوي على سجلات مالية نشطة.'));
    }
  }

  protected toggleDeleted(): void {
    this.menuRow.set(null);
    this.showDeleted.update((v) => !v);
  }

  protected async restore(row: Row): Promise<void> {
    const name = String(row['supplier_name'] ?? '');
    try {
      await this.suppliers.restoreSupplier(String(row['id']));
      this.notices.success(`استُرجع «${name}»`);
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'تعذّر استرجاع المورد'));
    }
  }

  protected async copyPhone(row: Row): Promise<void> {
    const phone = String(row['phone'] ?? '');
    try {
      await navigator.clipboard.writeText(phone);
      this.notices.success(`تم نسخ الرقم ${phone} للحافظة`);
    } catch {
      this.notices.error('تعذر النسخ إلى الحافظة');
    }
  }

  protected whatsapp(row: Row): void {
    openExternalUrl(this.money.whatsappUrl(String(row['phone'] ?? ''), `مرحباً ${String(row['supplier_name'] ?? '')}، بخصوص حسابكم لدى متجرنا...`));
  }

  /** The row's rarer actions, in a menu under its button. */
  protected more(event: MouseEvent, row: Row): void {
    this.menuAnchor.set(new ElementRef(event.currentTarget as HTMLElement));
    this.menuRow.set(this.menuRow() === row ? null : row);
  }

  protected async opening(row: Row): Promise<void> {
    if (!this.can('suppliers.edit') && !this.can('accounting.party_opening')) {
      this.notices.error('ليس لديك صلاحية تعديل الرصيد الافتتاحي للمورد');
      return;
    }
    const supplier = await this.suppliers.getSupplier(String(row['id'])).catch(() => row);
    const saved = await this.dialogs.open<Row, OpeningBalanceData>(OpeningBalanceDialog, { supplier: { ...row, ...supplier }, decimals: this.settings.shopDecimals() });
    if (saved) await this.reload();
  }

  /** The radical wipe: the supplier's exact name typed, then a last confirmation. */
  protected async wipe(row: Row): Promise<void> {
    if (!WIPE_PERMISSIONS.every((p) => this.can(p))) {
      this.notices.error(WIPE_REFUSED);
      return;
    }
    const name = String(row['supplier_name'] ?? '');
    const typed = await this.confirm.ask({
      title: 'الحذف الجذري', message: `اكتب اسم المورد «${name}» كما هو لتأكيد حذفه مع كل سجلاته.`, confirmLabel: 'متابعة', cancelLabel: 'تراجع',
      inputPlaceholder: name, inputRequired: true, type: 'error',
    });
    if (typed.choice !== 'confirm') return;
    if (typed.input.trim() !== name.trim()) {
      this.notices.error(WIPE_NAME_MISMATCH);
      return;
    }
    const sure = await this.confirm.ask({
      title: 'الحذف الجذري النهائي', message: `المورد «${name}» وكل فواتيره وسنداته ومرتجعاته`, confirmLabel: 'حذف نهائي', cancelLabel: 'تراجع', deleting: name,
    });
    if (sure.choice !== 'confirm') return;
    try {
      await this.suppliers.safeWipeSupplier(String(row['id']));
      this.notices.success(`تم الحذف الجذري للمورد ${name} وسجلاته بنجاح`);
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'تعذّر إتمام الحذف الجذري'));
    }
  }
}
