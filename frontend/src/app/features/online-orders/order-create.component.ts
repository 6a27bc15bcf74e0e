import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { Router } from '@angular/router';
import { Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { storedPhone } from '../../core/regional/phone';
import { nameText } from '../../core/regional/user-text';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { BusyActions, KitForm, KitMoneyInput, KitQuantityInput, KitSubmit, LoadSequence } from '../../shared';
import { LOOKUP_MIN_CHARS, errorText, lineTotal, orderTotals } from './online-order-rules';
import { OnlineOrdersService } from './online-orders.service';
import { Bundle, CustomerLookup, Driver, Id } from './online-order-types';

interface Line {
  key: number;
  product: Id | null;
  bundle: Id | null;
  product_name: string;
  variant: string;
  unit: string;
  units: string[];
  quantity: number;
  /** The exact decimal text at the shop's decimals, as it is sent; empty while the field is cleared. */
  unit_price: string;
}

const SOURCES = [['whatsapp', 'واتساب'], ['phone', 'هاتف'], ['instagram', 'إنستغرام'], ['website', 'الموقع'], ['facebook', 'فيسبوك'], ['walkin', 'حضوري'], ['other', 'أخرى']];
const FEES: [Thousandths, string][] = [[0, 'مجاني'], [10000, '10'], [15000, '15'], [20000, '20'], [25000, '25']];
const CUSTOM_UNITS = ['حبة', 'كيلو', 'علبة / كرتونة', 'طرد'];

/** A new delivery order: customer (with a look-up by phone), items, packages, fee, and a driver. */
@Component({
  selector: 'app-order-create',
  imports: [FormsModule, KitForm, KitMoneyInput, KitQuantityInput, KitSubmit],
  styleUrls: ['../../shared/styles/order-forms.css', './online-orders.css'],
  host: { class: 'p-screen', style: 'display: block; padding: 16px' },
  template: `
    <h1>إنشاء طلب أونلاين جديد</h1>
    <div class="o-form" kitForm>
      <label>هاتف العميل <input class="k-input" dir="ltr" data-testid="create-phone" [ngModel]="phone()" (ngModelChange)="typedPhone($event)" /></label>
      @if (found(); as f) {
        <p class="k-alert k-alert--success" data-testid="create-lookup">✨ عميل مسجل سابقاً: <b>{{ f.customer_name }}</b> ({{ f.total_previous_orders }} طلبات)
          <button type="button" class="btn btn--small" data-testid="create-lookup-apply" (click)="applyLookup(f)">استرجاع البيانات</button></p>
      }
      <label>اسم العميل <input class="k-input" data-testid="create-name" [(ngModel)]="name" /></label>
      <label>هاتف آخر <input class="k-input" dir="ltr" [(ngModel)]="phone2" /></label>
      <label>المنطقة <input class="k-input" data-testid="create-zone" [(ngModel)]="zone" /></label>
      <label>العنوان التفصيلي <input class="k-input" data-testid="create-address" [(ngModel)]="address" /></label>
      <label>ملاحظات التوصيل <input class="k-input" [(ngModel)]="notes" /></label>
      <div class="o-bar">
        <label>المصدر <select class="k-input" [(ngModel)]="source">@for (s of sources; track s[0]) { <option [value]="s[0]">{{ s[1] }}</option> }</select></label>
        <label>الوسم <input class="k-input" [(ngModel)]="tag" /></label>
        <label>السائق <select class="k-input" data-testid="create-driver" [(ngModel)]="driver"><option [ngValue]="null">بدون</option>@for (d of drivers(); track d.id) { <option [ngValue]="d.id">{{ d.name }}</option> }</select></label>
      </div>
      <div class="o-bar">
        <input class="k-input" data-testid="create-search" placeholder="ابحث عن صنف بالاسم أو الباركود" [ngModel]="query()" (ngModelChange)="query.set($event)" (keydown.enter)="enter()" />
        <button type="button" class="btn" data-testid="create-custom" (click)="addCustom()">+ صنف مخصص / خدمة خاصة</button>
        <select class="k-input" aria-label="باقة" (change)="addBundle($any($event.target).value); $any($event.target).value = ''">
          <option value="">إضافة باقة…</option>@for (b of bundles(); track b.id) { <option [value]="b.id">{{ b.name }}</option> }
        </select>
      </div>
      <div class="o-bar">@for (p of matches(); track p.id) { <button type="button" class="btn btn--small" data-testid="create-match" (click)="addProduct(p)">{{ p.product_name }}</button> }</div>
      <table class="s-table o-lines" data-testid="create-lines">
        <thead><tr><th>الصنف</th><th>الوحدة</th><th>الكمية</th><th>السعر</th><th>المجموع</th><th></th></tr></thead>
        <tbody>
          @for (l of lines(); track l.key; let i = $index) {
            <tr data-testid="create-line">
              <td><input class="k-input" data-testid="line-name" [ngModel]="l.product_name" (ngModelChange)="patch(i, { product_name: $event })" [readonly]="l.product !== null" /></td>
              <td><select class="k-input" [ngModel]="l.unit" (ngModelChange)="patch(i, { unit: $event })">@for (u of l.units; track u) { <option [value]="u">{{ u }}</option> }</select></td>
              <td><kit-quantity-input testId="line-qty" [compact]="true" [value]="quantityOf(l)" (valueChange)="setQuantity(i, $event)" /></td>
              <td><kit-money-input testId="line-price" [compact]="true" [decimals]="decimals()" [value]="priceOf(l)" (valueChange)="setPrice(i, $event)" /></td>
              <td dir="ltr">{{ lineText(l) }}</td>
              <td><button type="button" class="btn btn--small btn--danger" aria-label="حذف" (click)="remove(i)">×</button></td>
            </tr>
          }
        </tbody>
      </table>
      <div class="o-bar">رسوم التوصيل @for (f of fees; track f[0]) { <button type="button" class="chip" [class.chip--on]="fee() === f[0]" (click)="fee.set(f[0])">{{ f[1] }}</button> }
        <kit-money-input testId="create-fee" ariaLabel="رسوم التوصيل" [compact]="true" [decimals]="decimals()" [value]="fee()" (valueChange)="fee.set($event)" />
        الخصم <kit-money-input testId="create-discount" ariaLabel="الخصم" [compact]="true" [decimals]="decimals()" [value]="discount()" (valueChange)="discount.set($event)" /></div>
      <p>المجموع <b dir="ltr">{{ totalsText().subtotal }}</b> · الإجمالي <b dir="ltr" data-testid="create-total">{{ totalsText().total }}</b></p>
      <button type="button" class="btn btn--primary" data-testid="create-save" [disabled]="busy.isBusy('save')" kitSubmit (kitSubmit)="save()">حفظ الطلب وحجز المخزون</button>
    </div>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OrderCreateComponent {
  private readonly api = inject(OnlineOrdersService);
  private readonly catalog = inject(PosCatalogService);
  private readonly notices = inject(NoticeService);
  private readonly router = inject(Router);
  protected readonly decimals = inject(StoreSettingsService).shopDecimals;
  protected readonly busy = new BusyActions();
  private readonly lookups = new LoadSequence();
  protected readonly sources = SOURCES;
  protected readonly fees = FEES;
  protected readonly drivers = signal<Driver[]>([]);
  protected readonly bundles = signal<Bundle[]>([]);
  protected readonly lines = signal<Line[]>([]);
  protected readonly query = signal('');
  protected readonly phone = signal('');
  protected readonly found = signal<CustomerLookup | null>(null);
  protected name = '';
  protected phone2 = '';
  protected zone = '';
  protected address = '';
  protected notes = '';
  protected source = 'whatsapp';
  protected tag = '';
  protected subTag = '';
  protected readonly fee = signal<Thousandths | null>(15000);
  protected readonly discount = signal<Thousandths | null>(0);
  protected driver: Id | null = null;
  private nextKey = 1;

  protected readonly matches = computed(() => {
    const q = this.query().trim();
    return q ? this.catalog.searchProducts(q, 30) : [];
  });
  protected readonly totalsText = computed(() => {
    const t = this.totals();
    return { subtotal: moneyToText(t.subtotal, this.decimals()), total: moneyToText(t.total, this.decimals()) };
  });

  constructor() {
    void this.catalog.loadCatalog().catch(() => this.notices.error('تعذّر جلب كتالوج المنتجات'));
    void this.api.getDrivers({ is_active: 'true' }).then((d) => this.drivers.set(d), () => undefined);
    void this.api.getBundles().then((b) => this.bundles.set(b.filter((x) => x.is_active)), () => undefined);
  }

  private totals() {
    const d = this.decimals();
    return orderTotals(this.lines(), moneyToText(this.fee() ?? 0, d), moneyToText(this.discount() ?? 0, d), d);
  }

  protected priceOf(l: Line): Thousandths | null {
    return l.unit_price === '' ? null : toThousandthsOr(l.unit_price);
  }

  protected quantityOf(l: Line): Thousandths {
    return toThousandthsOr(l.quantity);
  }

  protected lineText(l: Line): string {
    return moneyToText(lineTotal(l.quantity, l.unit_price, this.decimals()), this.decimals());
  }

  /** From the 7th character the phone is looked up; the answer of the phone typed last wins. */
  protected async typedPhone(value: string): Promise<void> {
    this.phone.set(value);
    const phone = value.trim();
    const ticket = this.lookups.begin();
    if (phone.length < LOOKUP_MIN_CHARS) {
      this.found.set(null);
      return;
    }
    try {
      const r = await this.api.customerLookup(storedPhone(phone));
      if (this.lookups.isCurrent(ticket)) this.found.set(r.found ? r : null);
    } catch {
      /* no look-up: the form is typed by hand */
    }
  }

  protected applyLookup(f: CustomerLookup): void {
    this.name = f.customer_name ?? this.name;
    this.phone2 = f.secondary_phone ?? '';
    this.zone = f.delivery_zone ?? '';
    this.address = f.delivery_address ?? '';
    this.tag = f.category_tag ?? '';
    this.subTag = f.sub_tag ?? '';
    if (f.delivery_fee) this.fee.set(toThousandthsOr(f.delivery_fee, this.fee() ?? 0));
    this.found.set(null);
    this.notices.success(`تم استرجاع بيانات العميل (${f.total_previous_orders ?? 0} طلبات سابقة)`);
  }

  protected enter(): void {
    const list = this.matches();
    const q = this.query().trim();
    const pick = list.length === 1 ? list[0] : list.find((p) => p.barcode === q);
    if (pick) this.addProduct(pick);
  }

  protected addProduct(p: CatalogProduct): void {
    const same = this.lines().findIndex((l) => l.product !== null && String(l.product) === String(p.id) && !l.variant);
    if (same >= 0) {
      this.patch(same, { quantity: this.lines()[same].quantity + 1 });
      this.notices.info(`تمت زيادة كمية ${p.product_name}`);
    } else {
      const base = String(p['unit'] ?? 'حبة');
      const units = [base, ...(p.units ?? []).map((u) => u.unit_name ?? '').filter(Boolean)];
      this.lines.update((ls) => [{ key: this.nextKey++, product: p.id ?? null, bundle: null, product_name: p.product_name ?? '', variant: '', unit: base, units, quantity: 1, unit_price: this.priceText(p['sale_price']) }, ...ls]);
      this.notices.success(`تمت إضافة ${p.product_name} للطلب`);
    }
    this.query.set('');
  }

  protected addCustom(): void {
    this.lines.update((ls) => [{ key: this.nextKey++, product: null, bundle: null, product_name: '', variant: '', unit: CUSTOM_UNITS[0], units: CUSTOM_UNITS, quantity: 1, unit_price: this.priceText(0) }, ...ls]);
  }

  protected async addBundle(id: string): Promise<void> {
    const b = this.bundles().find((x) => String(x.id) === id);
    if (!b) return;
    try {
      const items = await this.api.getBundleLines(b.id, 1);
      if (!items.length) return void this.notices.warning('هذه الباقة لا تحتوي على أصناف');
      this.lines.update((ls) => [...ls, ...items.map((i) => ({
        key: this.nextKey++, product: i.product ?? null, bundle: b.id, product_name: i.product_name ?? '', variant: '', unit: 'حبة', units: ['حبة'], quantity: Number(i.quantity) || 1, unit_price: this.priceText(i.unit_price),
      }))]);
      this.tag = b.category_tag || this.tag;
      this.notices.success(`تمت إضافة محتويات باقة ${b.name} بسعرها`);
    } catch {
      this.notices.error('تعذّر تحميل أصناف الباقة');
    }
  }

  protected patch(i: number, change: Partial<Line>): void {
    this.lines.update((ls) => ls.map((l, n) => (n === i ? { ...l, ...change } : l)));
  }

  /** A price read from the catalogue or a bundle, as the exact text sent. */
  private priceText(value: unknown): string {
    return moneyToText(toThousandthsOr(value), this.decimals());
  }

  protected setQuantity(i: number, value: Thousandths | null): void {
    this.patch(i, { quantity: value === null ? 1 : value / 1000 });
  }

  protected setPrice(i: number, value: Thousandths | null): void {
    this.patch(i, { unit_price: value === null ? '' : moneyToText(value, this.decimals()) });
  }

  protected remove(i: number): void {
    this.lines.update((ls) => ls.filter((_, n) => n !== i));
  }

  protected async save(): Promise<void> {
    const lines = this.lines();
    const refusal = !this.name.trim() ? 'يرجى كتابة اسم العميل' : !this.phone().trim() ? 'يرجى إدخال رقم هاتف العميل' : !this.address.trim() ? 'يرجى إدخال العنوان التفصيلي للتوصيل'
      : !lines.length ? 'يرجى إضافة صنف واحد على الأقل للطلب' : lines.some((l) => !l.product_name.trim()) ? 'يرجى ملء اسم الصنف المخصص في السلة' : null;
    if (refusal) return void this.notices.error(refusal);
    await this.busy.run('save', async () => {
      const d = this.decimals();
      const t = this.totals();
      const text = (v: string) => (v.trim() ? v.trim() : undefined);
      const body = {
        customer_name: nameText(this.name), primary_phone: storedPhone(this.phone()), secondary_phone: text(storedPhone(this.phone2)), category_tag: this.tag.trim() || this.source, sub_tag: text(this.subTag),
        delivery_zone: text(this.zone), delivery_address: this.address.trim(), delivery_notes: text(this.notes), delivery_fee: moneyToText(this.fee() ?? 0, d), discount_amount: moneyToText(this.discount() ?? 0, d),
        subtotal: moneyToText(t.subtotal, d), total_amount: moneyToText(t.total, d),
        items: lines.map((l) => ({
          product: l.product, bundle: l.bundle, product_name: l.product_name.trim(), variant_or_size: l.variant || l.unit, quantity: l.quantity,
          unit_price: this.priceText(l.unit_price), total_price: moneyToText(lineTotal(l.quantity, l.unit_price, d), d),
        })),
      };
      try {
        const order = await this.api.createOrder(body);
        if (this.driver !== null) {
          try {
            await this.api.assignDriver(order.id, this.driver);
          } catch {
            this.notices.warning(`أُنشئ الطلب ${order.order_code} لكن تعذّر إسناده للسائق — أسنده من لوحة الطلبات`);
          }
        }
        this.notices.success(`تم إنشاء الطلب بنجاح برقم ${order.order_code} وحجز المخزون تلقائياً`);
        void this.router.navigate(['/online-orders']);
      } catch (e) {
        this.notices.error(errorText(e, 'تعذّر إنشاء الطلب الأونلاين'));
      }
    });
  }
}
