import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { KitDateInput, KitDialogFrame, KitFileInput, KitFormField, KitMoneyInput, KitSubmit } from '../../shared';
import { FundShortfallResolver, ShortfallError } from '../../domain/funds/shortfall-resolver';
import { Warehouse } from '../../domain/inventory/warehouse.service';
import { LinkAction, defaultLinkAction } from './purchase-body';
import { PurchaseFund, PurchaseService } from '../../domain/purchases/purchase.service';
import { QuickEdit, QuickLinks, QuickPaymentType, quickEditBody, quickEditErrorText, quickEditFund, quickEditProblem } from './quick-edit';

type Row = Record<string, unknown>;

export interface QuickEditData {
  purchase: Row;
  suppliers: Row[];
  funds: PurchaseFund[];
  warehouses: Warehouse[];
  decimals: MoneyDecimals;
}

const TYPES: readonly { id: QuickPaymentType; label: string }[] = [{ id: 'credit', label: 'آجل' }, { id: 'cash', label: 'نقدي' }, { id: 'bank', label: 'بنكي' }];

/** The invoice's header edited from its details page: supplier, amount, paper number, payment, fund, receiving place, note, date and photo. */
@Component({
  selector: 'app-purchase-quick-edit',
  imports: [KitDateInput, KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit, KitFileInput],
  template: `
    <kit-dialog-frame title="تعديل سريع للفاتورة" testId="quick-edit" size="wide">
      <div class="p-grid">
        <kit-form-field label="المورد" [required]="true">
          <select class="k-input" data-testid="qe-supplier" (change)="patch({ supplier: $any($event.target).value || null })">
            <option value="">اختر المورد</option>
            @for (s of data.suppliers; track s['id']) { <option [value]="s['id']" [selected]="'' + s['id'] === form().supplier">{{ s['supplier_name'] ?? s['name'] }}</option> }
          </select>
        </kit-form-field>
        <kit-form-field label="قيمة الفاتورة" [required]="true"><kit-money-input testId="qe-amount" [decimals]="data.decimals" [value]="form().amount" (valueChange)="patch({ amount: $event ?? 0 })" /></kit-form-field>
        <kit-form-field label="رقم الفاتورة / المرجع"><input class="k-input" data-testid="qe-number" [value]="form().invoice_number" (input)="patch({ invoice_number: $any($event.target).value })" /></kit-form-field>
        <kit-form-field label="تاريخ الفاتورة" [required]="true"><kit-date-input testId="qe-date" [value]="form().purchase_date" (valueChange)="patch({ purchase_date: $event })" /></kit-form-field>
        <kit-form-field label="طريقة الدفع">
          <select class="k-input" data-testid="qe-type" (change)="setType($any($event.target).value)">
            @for (t of types; track t.id) { <option [value]="t.id" [selected]="t.id === form().payment_type">{{ t.label }}</option> }
          </select>
        </kit-form-field>
        @if (form().payment_type !== 'credit') {
          <kit-form-field label="الصندوق">
            <select class="k-input" data-testid="qe-fund" (change)="patch({ fund: $any($event.target).value || null })">
              <option value="">اختر الصندوق</option>
              @for (f of fundList(); track f.id) { <option [value]="f.id" [selected]="f.id === form().fund">{{ f.name }}</option> }
            </select>
          </kit-form-field>
        }
        <kit-form-field label="وجهة الاستلام">
          <select class="k-input" data-testid="qe-warehouse" (change)="patch({ warehouse: $any($event.target).value || null })">
            <option value="">المعرض</option>
            @for (w of data.warehouses; track w.id) { <option [value]="w.id" [selected]="'' + w.id === form().warehouse">{{ w.name }}</option> }
          </select>
        </kit-form-field>
        <kit-form-field label="الملاحظات"><input class="k-input" data-testid="qe-note" [value]="form().note" (input)="patch({ note: $any($event.target).value })" /></kit-form-field>
        <kit-form-field label="صورة الفاتورة"><kit-file-input accept="image/*" testId="qe-photo" (picked)="choosePhoto($any($event.target))" /></kit-form-field>
      </div>
      @if (supplierChanged() && (links().payments > 0 || links().returns > 0)) {
        <div class="k-alert k-alert--warning" data-testid="qe-links">
          @if (links().payments > 0) {
            <label class="p-row">سندات الصرف المرتبطة ({{ links().payments }}):
              <select class="k-input" data-testid="qe-payments-action" (change)="setLink('paymentsAction', $any($event.target).value)">
                <option value="move" [selected]="links().paymentsAction === 'move'">نقلها للمورد الجديد</option>
                <option value="unlink" [selected]="links().paymentsAction === 'unlink'">فصلها عن الفاتورة</option>
              </select>
            </label>
          }
          @if (links().returns > 0) {
            <label class="p-row">مرتجعات المشتريات المرتبطة ({{ links().returns }}):
              <select class="k-input" data-testid="qe-returns-action" (change)="setLink('returnsAction', $any($event.target).value)">
                <option value="move" [selected]="links().returnsAction === 'move'">نقلها</option>
                <option value="unlink" [selected]="links().returnsAction === 'unlink'">فصلها</option>
              </select>
            </label>
          }
        </div>
      }
      @if (error()) { <p class="p-error" role="alert" data-testid="qe-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="qe-submit" [disabled]="busy()" kitSubmit (kitSubmit)="submit()">حفظ التعديل</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class QuickEditDialog {
  protected readonly data = inject<QuickEditData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<Row>>(DialogRef);
  private readonly purchases = inject(PurchaseService);
  private readonly notices = inject(NoticeService);
  private readonly reach = inject(ReachabilityService);
  private readonly shortfall = inject(FundShortfallResolver);
  protected readonly types = TYPES;
  private readonly p = this.data.purchase;
  private readonly loadedSupplier = String(this.p['supplier'] ?? '');
  protected readonly form = signal<QuickEdit>({
    supplier: this.loadedSupplier || null, amount: toThousandthsOr(this.p['amount'], 0), invoice_number: String(this.p['invoice_number'] ?? ''),
    payment_type: (['cash', 'bank'].includes(String(this.p['payment_type'])) ? this.p['payment_type'] : 'credit') as QuickPaymentType,
    fund: this.p['fund'] ? String(this.p['fund']) : null, warehouse: this.p['warehouse'] ? String(this.p['warehouse']) : null, note: String(this.p['note'] ?? ''),
    purchase_date: String(this.p['purchase_date'] ?? '').slice(0, 10),
  });
  protected readonly links = signal<QuickLinks>(((info: Row) => ({
    payments: Number(info['active_payments_count'] ?? 0), returns: Number(info['active_returns_count'] ?? 0),
    paymentsAction: defaultLinkAction(info['can_move_payments']), returnsAction: defaultLinkAction(info['can_move_returns']),
  }))((this.p['supplier_reassign_info'] as Row) ?? {}));
  protected readonly supplierChanged = computed(() => (this.form().supplier ?? '') !== this.loadedSupplier);
  protected readonly fundList = computed(() => this.data.funds.filter((f) => f.kind === this.form().payment_type));
  private photo: File | null = null;
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);

  protected patch(changes: Partial<QuickEdit>): void {
    this.error.set(null);
    this.form.update((f) => ({ ...f, ...changes }));
  }

  protected setType(type: QuickPaymentType): void {
    this.patch({ payment_type: type, fund: quickEditFund(type, this.form().fund, this.data.funds) });
  }

  protected setLink(kind: 'paymentsAction' | 'returnsAction', action: LinkAction): void {
    this.links.update((l) => ({ ...l, [kind]: action }));
  }

  protected choosePhoto(input: HTMLInputElement): void {
    const file = input.files?.[0] ?? null;
    if (file && !file.type.startsWith('image/')) {
      input.value = '';
      this.notices.warning('الملف ليس صورة', 'اختر صورة PNG أو JPG أو WebP.');
      return;
    }
    this.photo = file;
  }

  async submit(): Promise<void> {
    if (this.busy()) return;
    const f = this.form();
    const problem = quickEditProblem(f, this.loadedSupplier, this.links(), this.reach.isOnline());
    this.error.set(problem);
    if (problem) return;
    const body = quickEditBody(f, this.data.decimals, this.loadedSupplier, this.links());
    const fund = this.data.funds.find((x) => x.id === f.fund);
    this.busy.set(true);
    try {
      const saved = await this.shortfall.save((a) => this.purchases.updatePurchase(String(this.p['id']), a.autoFeed ? { ...body, auto_feed: 'true' } : body, this.photo, this.p),
        fund ? { id: fund.id, name: fund.name } : null);
      if (!saved) return;
      this.notices.success('تم تعديل الفاتورة بنجاح');
      this.ref.close(saved);
    } catch (e) {
      this.error.set(e instanceof ShortfallError ? e.message : quickEditErrorText(e));
    } finally {
      this.busy.set(false);
    }
  }
}
