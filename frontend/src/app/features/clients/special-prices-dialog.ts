import { DIALOG_DATA } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, moneyToText } from '../../core/money';
import { listField, listOf } from '../../core/session/all-pages';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { AuthService } from '../../core/session/auth.service';
import { KitDialogFrame, KitFormField, readMoneyEntry } from '../../shared';
import { PartyStore, serverMessage } from '../../domain/parties/party-store';
import { ClientService, PriceList } from '../../domain/clients/client.service';

type Row = Record<string, unknown>;

export interface SpecialPricesData {
  client: Row;
  decimals: MoneyDecimals;
}

const MAX_SUGGESTIONS = 400;

/** A product's units besides its base one (the device keeps them as JSON text). */
const unitsOf = (product: Row | null): Row[] => listField<Row>(product?.['units']);

/** A client's special prices: the list (offline from the device), adding or changing one, and deleting one. */
@Component({
  selector: 'app-special-prices-dialog',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame title="أسعار خاصة" testId="special-prices" size="wide">
      @if (list()?.policy?.['enabled'] === false) { <p class="k-alert k-alert--warning">سياسة الأسعار الخاصة متوقفة: الأسعار محفوظة لكنها لا تُطبَّق في الفواتير.</p> }
      @if (list()?.offline) { <p class="p-note" data-testid="prices-offline">من بيانات هذا الجهاز بلا اتصال</p> }
      @if (error()) { <p class="p-error" role="alert" data-testid="prices-error">{{ error() }}</p> }
      <table class="kit-plain-table" data-testid="prices-table">
        <thead><tr><th>الصنف</th><th class="num">السعر الخاص</th><th class="num">السعر العام</th><th></th></tr></thead>
        <tbody>
          @for (p of list()?.results ?? []; track p['id']) {
            <tr data-testid="price-row">
              <td>{{ productName(p) }}@if (unitName(p); as u) { — {{ u }} } @if (p['is_pending_sync']) { <span class="p-pending">معلّق</span> }</td>
              <td class="num" data-testid="price-value">{{ money.format(p['price']) }}</td><td class="num">{{ p['list_price'] ? money.format(p['list_price']) : '—' }}</td>
              <td>@if (canEdit()) {
                @if (deleting() === p) {
                  <span class="p-note">«{{ productName(p) }}» يعود لـ{{ clientName }} بالسعر العام.</span>
                  <button type="button" class="btn btn--small" data-testid="price-delete-confirm" (click)="remove(p)">احذفه</button>
                } @else { <button type="button" class="btn btn--small" data-testid="price-delete" (click)="deleting.set(p)">حذف</button> }
              }</td>
            </tr>
          } @empty { <tr><td colspan="4" class="p-note">لا أسعار خاصة</td></tr> }
        </tbody>
      </table>
      @if (canEdit()) {
        <div class="p-grid">
          <kit-form-field label="الصنف">
            <input class="k-input" list="special-price-products" data-testid="price-product" [value]="productText()" (input)="productText.set($any($event.target).value)" />
            <datalist id="special-price-products">@for (p of suggestions(); track p['id']) { <option [value]="p['product_name']"></option> }</datalist>
          </kit-form-field>
          @if (units().length) {
            <kit-form-field label="الوحدة">
              <select class="k-input" data-testid="price-unit" [value]="unitId()" (change)="unitId.set($any($event.target).value)">
                <option value="">الوحدة الأساسية</option>
                @for (u of units(); track u['id']) { <option [value]="u['id']">{{ u['unit_name'] }} ({{ u['conversion_factor'] }})</option> }
              </select>
            </kit-form-field>
          }
          <kit-form-field label="السعر الخاص" [hint]="chosen() ? 'السعر العام ' + money.format(generalPrice()) : null">
            <input class="k-input" inputmode="decimal" data-testid="price-amount" [value]="priceText()" (input)="priceText.set($any($event.target).value)" />
          </kit-form-field>
        </div>
        <button type="button" class="btn btn--primary" data-testid="price-save" [disabled]="busy()" (click)="save()">حفظ السعر</button>
      }
    </kit-dialog-frame>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SpecialPricesDialog {
  protected readonly data = inject<SpecialPricesData>(DIALOG_DATA);
  private readonly clients = inject(ClientService);
  private readonly party = inject(PartyStore);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  protected readonly money = inject(CurrencyConfigService);
  protected readonly clientName = String(this.data.client['client_name'] ?? '');
  private readonly id = String(this.data.client['id']);
  protected readonly list = signal<PriceList | null>(null);
  protected readonly products = signal<Row[]>([]);
  protected readonly productText = signal('');
  protected readonly priceText = signal('');
  protected readonly deleting = signal<Row | null>(null);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly suggestions = computed(() => {
    const q = this.productText().trim();
    return this.products().filter((p) => !p['is_variant_parent'] && (!q || String(p['product_name'] ?? '').includes(q))).slice(0, MAX_SUGGESTIONS);
  });
  protected readonly chosen = computed(() => this.products().find((p) => String(p['product_name']) === this.productText().trim()) ?? null);
  /** The chosen product's other units; the price may be for one of them. */
  protected readonly units = computed(() => unitsOf(this.chosen()));
  protected readonly unitId = signal('');
  /** The general price beside: the unit's, else the product's. */
  protected readonly generalPrice = computed(() => this.units().find((u) => String(u['id']) === this.unitId())?.['sale_price'] ?? this.chosen()?.['sale_price']);

  constructor() {
    void this.load();
    void this.loadProducts();
  }

  protected canEdit(): boolean {
    this.auth.currentUser();
    return this.auth.can('clients.special_prices');
  }

  protected productName(p: Row): string {
    return String(p['product_name'] ?? this.products().find((x) => String(x['id']) === String(p['product']))?.['product_name'] ?? `#${p['product']}`);
  }

  protected unitName(p: Row): string {
    if (p['product_unit'] === null || p['product_unit'] === undefined || p['product_unit'] === '') return '';
    const product = this.products().find((x) => String(x['id']) === String(p['product']));
    return String(p['unit_name'] ?? unitsOf(product ?? null).find((u) => String(u['id']) === String(p['product_unit']))?.['unit_name'] ?? '');
  }

  private async load(): Promise<void> {
    try {
      this.list.set(await this.clients.getClientPrices(this.id));
    } catch {
      this.error.set('تعذّر تحميل الأسعار الخاصة');
    }
  }

  private async loadProducts(): Promise<void> {
    const rows = await this.party.read(
      async () => listOf<Row>(await this.party.get<unknown>('products/')),
      () => this.party.db.table('products').toArray(),
    ).catch(() => [] as Row[]);
    this.products.set(rows.map((p) => ({ ...p, product_name: p['product_name'] ?? p['name'], sale_price: p['sale_price'] ?? p['price'] })));
  }

  async save(): Promise<void> {
    if (this.busy()) return;
    const product = this.chosen();
    const entry = readMoneyEntry(this.priceText(), this.data.decimals);
    if (!product) return void this.error.set('اختر الصنف باسمه كما في الكتالوج');
    if (!entry || !entry.ok) return void this.error.set(entry && !entry.ok ? entry.error : 'أدخل السعر الخاص');
    this.busy.set(true);
    this.error.set(null);
    try {
      const unit = this.units().find((u) => String(u['id']) === this.unitId())?.['id'] ?? null;
      await this.clients.setClientPrice(this.id, product['id'], unit, moneyToText(entry.value, this.data.decimals));
      this.notices.success(`صار لـ${this.clientName} سعرٌ خاص في «${product['product_name']}»`);
      this.productText.set('');
      this.priceText.set('');
      this.unitId.set('');
      await this.load();
    } catch (e) {
      this.error.set(serverMessage(e, ['price'], 'تعذّر حفظ السعر'));
    } finally {
      this.busy.set(false);
    }
  }

  async remove(price: Row): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      await this.clients.deleteClientPrice(this.id, price);
      this.deleting.set(null);
      await this.load();
    } catch {
      this.error.set('تعذّر الحذف');
    } finally {
      this.busy.set(false);
    }
  }
}
