import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { MoneyPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, OnInit, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { MoneyDecimals, addMoney, toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { todayIn } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LeaveCheck } from '../../shared/form/leave.guard';
import { askToLeave, KitDateInput, KitForm, KitFormField, KitMoneyInput, KitQuantityInput, KitSubmit } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { PurchaseCatalog } from './purchase-catalog';
import { PurchaseService } from '../../domain/purchases/purchase.service';
import { PurchaseProduct, lineKey, unitPurchasePrice } from './purchase-lines';
import { documentReference } from '../../domain/purchases/purchase-rows';
import { DEFAULT_RETURN_REASON, ReturnLine, returnBody, returnLineTotal, returnProblem, returnRowState } from '../../domain/purchases/return-rules';
import { productUnits } from '../../domain/catalog/catalog-product';

type Row = Record<string, unknown>;

/** A purchase return: supplier, date, reason, the lines in their units; sent in base units. */
@Component({
  selector: 'app-purchase-return-form',
  imports: [MoneyTextPipe, MoneyPipe, KitDateInput, KitFormField, KitMoneyInput, KitQuantityInput, KitForm, KitSubmit],
  template: `
    <section class="p-screen" data-testid="return-form" kitForm>
      <header class="p-head"><h1>{{ editId ? 'تعديل مرتجع الشراء' : 'سند إرجاع مشتريات' }}</h1></header>
      <div class="p-card p-grid">
        <kit-form-field label="المورد" [required]="true">
          <select class="k-input" data-testid="return-supplier" [value]="supplier() ?? ''" (change)="supplier.set($any($event.target).value || null); dirty = true">
            <option value="">اختر المورد</option>
            @for (s of suppliers(); track s['id']) { <option [value]="s['id']">{{ s['supplier_name'] }}</option> }
          </select>
        </kit-form-field>
        <kit-form-field label="تاريخ الإرجاع"><kit-date-input testId="return-date" [value]="date()" (valueChange)="date.set($event)" /></kit-form-field>
        <kit-form-field label="السبب العام"><input class="k-input" data-testid="return-reason" [value]="reason()" (input)="reason.set($any($event.target).value)" /></kit-form-field>
        <kit-form-field label="ملاحظات"><input class="k-input" [value]="note()" (input)="note.set($any($event.target).value)" /></kit-form-field>
      </div>
      <div class="p-card">
        <input class="k-input" data-testid="return-search" placeholder="ابحث عن صنف أو امسح الباركود ثم Enter" [value]="query()" (input)="query.set($any($event.target).value)" (keydown.enter)="enter()" />
        @if (query()) {
          <div class="p-chips">
            @for (p of matches(); track p.id) { <button type="button" class="p-chip" data-testid="return-match" (click)="add(p)">{{ p.product_name }}</button> }
          </div>
        }
        <table class="kit-plain-table" data-testid="return-lines">
          <thead><tr><th>الصنف</th><th>الوحدة</th><th>الكمية</th><th>السعر</th><th class="num">الإجمالي</th><th></th></tr></thead>
          <tbody>
            @for (l of lines(); track l.key; let i = $index) {
              <tr data-testid="return-line">
                <td>{{ l.product_name }}</td>
                <td>
                  <select class="k-input" data-testid="return-unit" [value]="l.product_unit ?? ''" (change)="setUnit(i, $any($event.target).value)">
                    <option value="">{{ baseName(l) }}</option>
                    @for (u of unitsOf(l); track u.id) { <option [value]="u.id">{{ u.unit_name }} ({{ u.conversion_factor }})</option> }
                  </select>
                </td>
                <td><kit-quantity-input [testId]="'return-qty'" [value]="l.quantity * 1000" (valueChange)="setLine(i, { quantity: ($event ?? 0) / 1000 })" /></td>
                <td><kit-money-input [testId]="'return-price'" [decimals]="decimals()" [value]="l.price" (valueChange)="setLine(i, { price: $event ?? 0 })" /></td>
                <td class="num" data-testid="return-line-total">{{ (lineTotal(l)) | moneyText: 3 | money }}</td>
                <td><button type="button" class="btn btn--small" (click)="removeLine(i)">حذف</button></td>
              </tr>
            }
          </tbody>
        </table>
        <p class="p-row"><strong>الإجمالي:</strong> <strong data-testid="return-total">{{ total() | moneyText: 3 | money }}</strong></p>
      </div>
      @if (error()) { <p class="p-error" role="alert" data-testid="return-error">{{ error() }}</p> }
      <div class="p-row">
        <button type="button" class="btn btn--primary" data-testid="return-save" [disabled]="busy()" kitSubmit (kitSubmit)="save()">حفظ المرتجع</button>
        <button type="button" class="btn" (click)="back()">رجوع</button>
      </div>
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PurchaseReturnFormComponent implements OnInit, LeaveCheck {
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);
  private readonly purchases = inject(PurchaseService);
  private readonly catalog = inject(PurchaseCatalog);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly editId = this.route.snapshot.paramMap.get('id');
  protected readonly decimals = computed<MoneyDecimals>(() => this.settings.shopDecimals());
  protected readonly suppliers = signal<Row[]>([]);
  protected readonly products = signal<PurchaseProduct[]>([]);
  protected readonly supplier = signal<string | null>(null);
  protected readonly date = signal(todayIn(this.settings.regionalSettings().timezone || 'UTC'));
  protected readonly reason = signal(DEFAULT_RETURN_REASON);
  protected readonly note = signal('');
  protected readonly warehouse = signal<string | null>(null);
  protected readonly lines = signal<ReturnLine[]>([]);
  protected readonly query = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly matches = computed(() => this.catalog.search(this.products(), this.query()));
  protected readonly total = computed(() => addMoney(...this.lines().map((l) => this.lineTotal(l))));
  protected dirty = false;
  private saved = false;

  async ngOnInit(): Promise<void> {
    const [suppliers, products] = await Promise.all([this.purchases.suppliers(), this.catalog.load().catch(() => [])]);
    this.suppliers.set(suppliers);
    this.products.set(products);
    if (this.editId) await this.loadReturn(this.editId);
  }

  private async loadReturn(id: string): Promise<void> {
    try {
      const r = await this.purchases.getPurchaseReturn(id);
      const state = returnRowState(r);
      if (state !== 'active') {
        this.notices.warning(state === 'cancelled' ? 'هذا المرتجع ملغى ولا يُعدَّل بعد إلغائه' : 'هذا قيد إلغاء لمرتجعٍ ملغى ولا يُعدَّل');
        this.saved = true;
        await this.router.navigate(['/purchases'], { queryParams: { tab: 'returns' } });
        return;
      }
      this.supplier.set(String(r['supplier'] ?? '') || null);
      this.date.set(String(r['return_date'] ?? this.date()).slice(0, 10));
      this.reason.set(String(r['reason'] ?? DEFAULT_RETURN_REASON));
      this.note.set(String(r['note'] ?? ''));
      this.warehouse.set((r['warehouse'] as string) ?? null);
      this.lines.set(((r['items'] as Row[]) ?? []).map((i) => ({
        key: lineKey(), product: String(i['product']), product_name: String(i['product_name'] ?? ''), quantity: Number(i['quantity'] ?? 1),
        price: toThousandthsOr(i['price'], 0), product_unit: null, unit_name: 'حبة', conversion_factor: 1, reason: String(i['reason'] ?? ''), warehouse: (i['warehouse'] as string) ?? null,
      })));
    } catch {
      this.notices.error('تعذّر تحميل بيانات المرتجع');
      this.saved = true;
      await this.router.navigate(['/purchases'], { queryParams: { tab: 'returns' } });
    }
  }

  canLeave(): boolean | Promise<boolean> {
    return this.saved || !this.dirty || askToLeave(this.confirm);
  }

  protected lineTotal(l: ReturnLine): number {
    return returnLineTotal(l, this.decimals());
  }

  private productOf(l: ReturnLine): PurchaseProduct | undefined {
    return this.products().find((p) => String(p.id) === l.product);
  }

  protected unitsOf(l: ReturnLine) {
    const p = this.productOf(l);
    return p ? productUnits(p) : [];
  }

  protected baseName(l: ReturnLine): string {
    return String(this.productOf(l)?.unit || 'حبة');
  }

  protected async enter(): Promise<void> {
    const text = this.query().trim();
    if (!text) return;
    const hit = await this.catalog.findByCode(this.products(), text);
    const product = hit?.product ?? this.matches()[0];
    if (product) this.add(product);
  }

  protected add(product: PurchaseProduct): void {
    this.dirty = true;
    this.query.set('');
    const at = this.lines().findIndex((l) => l.product === String(product.id));
    if (at >= 0) {
      this.setLine(at, { quantity: this.lines()[at].quantity + 1 });
      return;
    }
    this.lines.update((ls) => [...ls, {
      key: lineKey(), product: String(product.id), product_name: String(product.product_name ?? ''), quantity: 1, price: unitPurchasePrice(product, null, this.decimals()),
      product_unit: null, unit_name: String(product.unit || 'حبة'), conversion_factor: 1, reason: this.reason(), warehouse: this.warehouse(),
    }]);
  }

  protected setLine(i: number, changes: Partial<ReturnLine>): void {
    this.dirty = true;
    this.lines.update((ls) => ls.map((l, j) => (j === i ? { ...l, ...changes } : l)));
  }

  protected setUnit(i: number, unitId: string): void {
    const line = this.lines()[i];
    const product = this.productOf(line);
    if (!product) return;
    const unit = productUnits(product).find((u) => String(u.id) === unitId) ?? null;
    this.setLine(i, {
      product_unit: unit ? String(unit.id) : null, unit_name: unit ? String(unit.unit_name ?? '') : this.baseName(line),
      conversion_factor: unit ? Number(unit.conversion_factor) || 1 : 1, price: unitPurchasePrice(product, unit, this.decimals()),
    });
  }

  protected removeLine(i: number): void {
    this.dirty = true;
    this.lines.update((ls) => ls.filter((_, j) => j !== i));
  }

  protected back(): void {
    void this.router.navigate(['/purchases'], { queryParams: { tab: 'returns' } });
  }

  async save(): Promise<void> {
    if (this.busy()) return;
    const form = { supplier: this.supplier(), warehouse: this.warehouse(), return_date: this.date(), reason: this.reason(), note: this.note(), lines: this.lines() };
    const problem = returnProblem(form);
    this.error.set(problem);
    if (problem) return;
    this.busy.set(true);
    try {
      const body = returnBody(form, this.decimals());
      const saved = this.editId ? await this.purchases.updatePurchaseReturn(this.editId, body) : await this.purchases.createPurchaseReturn(body);
      const ref = documentReference(saved);
      this.notices.success(this.editId ? `تم تعديل مرتجع الشراء رقم ${ref} بنجاح` : `تم حفظ مرتجع الشراء رقم ${ref} بنجاح`);
      this.saved = true;
      this.back();
    } catch (e) {
      this.error.set(serverMessage(e, ['non_field_errors', 'supplier', 'total_amount'], this.editId ? 'فشل تعديل مرتجع الشراء. يرجى التحقق من صحة المدخلات.' : 'فشل تسجيل مرتجع الشراء. يرجى التحقق من صحة المدخلات.'));
    } finally {
      this.busy.set(false);
    }
  }
}
