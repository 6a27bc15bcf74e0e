import { ChangeDetectionStrategy, Component, DestroyRef, computed, effect, inject, signal, untracked } from '@angular/core';
import { Router } from '@angular/router';
import { moneyToText } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { ColumnSort, DownloadService, KitCell, KitColumn, KitDialogService, KitVirtualTable, LoadSequence, QueryState, nextColumnSort } from '../../shared';
import { todayIn } from '../../core/regional/date-format';
import { serverMessage } from '../../domain/parties/party-store';
import { CATALOG_CODEC, CatalogQuery } from './catalog-filter';
import { CatalogSearch, catalogRows } from './catalog-search';
import { MergeDialog } from './merge-dialog';
import { FLAG_LABELS, GroupedRow, PRODUCT_TYPES, ProductFlag, SORT_PRESETS, SortPreset, effectiveCost, isPending, stockOf, stockState } from './product-list-rules';
import { ProductCategory, ProductService } from '../../domain/products/product.service';
import { GroupSuggestionsDialog } from './group-suggestions-dialog';
import { GroupWizard, GroupWizardData } from './group-wizard';
import { groupingRefusal } from './variant-group-rules';
import { GroupSuggestion, VariantGroupService } from './variant-group.service';

const SORT_KEY = 'products.sort.v1';
const VIEW_KEY = 'products.view.v1';
type Row = GroupedRow;

/** The catalogue: the whole list on the page, filtered and sorted from the address, with the row actions. */
@Component({
  selector: 'app-product-catalog',
  imports: [KitVirtualTable, KitCell],
  template: `
    <div class="p-filters p-card">
      <input class="k-input p-search" type="search" placeholder="ابحث بالاسم أو الباركود" data-testid="products-search" [value]="f().q" (input)="state.type({ q: $any($event.target).value })" />
      <select class="k-input" aria-label="القسم" data-testid="products-category" [value]="f().category" (change)="state.patch({ category: $any($event.target).value })">
        <option value="">كل الأقسام</option>
        <option value="none">بدون قسم / عام</option>
        @for (c of categories(); track c.id) { <option [value]="c.id">{{ c.name }}</option> }
      </select>
      <select class="k-input" aria-label="النوع" data-testid="products-type" [value]="f().type" (change)="state.patch({ type: $any($event.target).value })">
        <option value="">كل الأنواع</option>
        @for (t of types; track t.id) { <option [value]="t.id">{{ t.label }}</option> }
      </select>
      <select class="k-input" aria-label="المخزون" data-testid="products-stock" [value]="f().stock" (change)="state.patch({ stock: $any($event.target).value })">
        <option value="all">كل الأرصدة</option><option value="available">متوفر</option><option value="low">منخفض</option><option value="out">نافد</option>
      </select>
      <select class="k-input" aria-label="الترتيب" data-testid="products-sort" [value]="sort()" (change)="setSort($any($event.target).value)">
        @for (s of sorts(); track s.id) { <option [value]="s.id">{{ s.label }}</option> }
      </select>
      @if (can('products.create')) { <button type="button" class="btn btn--primary" data-testid="product-add" (click)="router.navigate(['/products/new'])">إضافة صنف</button> }
      @if (can('products.import')) { <button type="button" class="btn" data-testid="product-import" (click)="router.navigate(['/products/import'])">استيراد CSV</button> }
      <button type="button" class="btn" data-testid="product-export" [disabled]="exporting()" (click)="exportList()">تصدير</button>
      @if (canGroup()) {
        <button type="button" class="btn" data-testid="group-start" [disabled]="!picked().size" (click)="startGrouping()">تجميع كمجموعة ({{ picked().size }})</button>
        <button type="button" class="btn" data-testid="group-suggestions-open" (click)="openSuggestions()">اقتراحات التجميع</button>
      }
      <label class="p-row"><input type="checkbox" data-testid="products-grouped" [checked]="grouped()" (change)="setGrouped(!grouped())" /> عرض المجموعات</label>
      @if (can('products.delete')) {
        <label class="p-row"><input type="checkbox" data-testid="products-deleted" [checked]="f().deleted" (change)="state.patch({ deleted: !f().deleted })" /> المحذوفة</label>
      }
    </div>
    <div class="p-chips" role="group" aria-label="تصفية">
      @for (flag of flags; track flag) {
        <button type="button" class="p-chip" [attr.data-testid]="'flag-' + flag" [attr.aria-pressed]="f().flags.includes(flag)" (click)="toggle(flag)">{{ flagLabels[flag] }}</button>
      }
    </div>
    @if (offline()) { <p class="k-alert k-alert--warning" data-testid="products-offline">عرض محلي بلا اتصال — من نسخة الجهاز</p> }
    @if (error()) { <p class="k-alert k-alert--error" data-testid="products-error">{{ error() }}</p> }
    <p class="p-note" data-testid="products-count">{{ rows().length }} صنف</p>
    <kit-virtual-table class="p-list" testId="products-table" [rows]="rows()" [columns]="columns()" [rowHeight]="48" emptyText="لا توجد أصناف مطابقة"
      [sort]="columnSort()" (sortClick)="sortBy($event)" (rowClick)="open($event.row)">
      <ng-template kitCell="pick" let-row>
        <input type="checkbox" data-testid="product-pick" [attr.aria-label]="'اختيار ' + row.product_name" [checked]="picked().has(row.id)" (click)="$event.stopPropagation()" (change)="pick(row)" />
      </ng-template>
      <ng-template kitCell="name" let-row>
        @if (row.group_depth === 1) { <span class="pc-variant" aria-hidden="true">↳</span> }
        <bdi data-testid="product-name">{{ row.product_name }}</bdi>
        @if (row.group_depth === 0) { <span class="p-tag" data-testid="product-group">مجموعة</span> }
        @if (pending(row)) { <span class="p-pending" data-testid="product-pending">معلّق</span> }
      </ng-template>
      <ng-template kitCell="stock" let-row>
        <span data-testid="product-stock" [class]="'st-' + state_(row)">{{ stock(row) }}</span>
      </ng-template>
      <ng-template kitCell="actions" let-row>
        <div class="p-actions" (click)="$event.stopPropagation()">
          @if (f().deleted) {
            <button type="button" class="btn btn--small" data-testid="product-restore" (click)="restore(row)">استرجاع</button>
          } @else {
            @if (can(['inventory.view', 'products.view'])) { <button type="button" class="btn btn--small" data-testid="product-card" (click)="router.navigate(['/inventory/stock', row.id], { queryParams: { name: row.product_name } })">بطاقة</button> }
            @if (can('products.edit')) { <button type="button" class="btn btn--small" data-testid="product-edit" (click)="router.navigate(['/products', row.id, 'edit'])">تعديل</button> }
            @if (groupOf(row); as parent) { <button type="button" class="btn btn--small" data-testid="product-group-open" (click)="router.navigate(['/products', parent, 'group'])">المجموعة</button> }
            @if (row.is_variant_parent !== true && groupOf(row) && canGroup()) { <button type="button" class="btn btn--small" data-testid="product-detach" (click)="detach(row)">فصل</button> }
            @if (can('products.edit') && can('products.delete')) { <button type="button" class="btn btn--small" data-testid="product-merge" (click)="merge(row)">دمج</button> }
            @if (can('products.delete')) { <button type="button" class="btn btn--small" data-testid="product-delete" (click)="remove(row)">حذف</button> }
          }
        </div>
      </ng-template>
    </kit-virtual-table>
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.st-out { color: var(--k-danger); font-weight: 700; } .st-low { color: var(--k-warning); font-weight: 700; } .pc-variant { color: var(--k-muted); margin-inline: 8px 4px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ProductCatalogComponent {
  protected readonly router = inject(Router);
  private readonly products = inject(ProductService);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly store = inject(LOCAL_STORE);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly dialogs = inject(KitDialogService);
  private readonly reach = inject(ReachabilityService);
  private readonly groups = inject(VariantGroupService);
  protected readonly state = new QueryState<CatalogQuery>(CATALOG_CODEC);
  protected readonly f = this.state.value;
  protected readonly types = PRODUCT_TYPES;
  protected readonly flags = Object.keys(FLAG_LABELS) as ProductFlag[];
  protected readonly flagLabels = FLAG_LABELS;
  private readonly all = signal<CatalogProduct[]>([]);
  private readonly deletedRows = signal<CatalogProduct[]>([]);
  protected readonly categories = signal<ProductCategory[]>([]);
  protected readonly offline = signal(false);
  protected readonly error = signal<string | null>(null);
  private readonly downloads = inject(DownloadService);
  protected readonly exporting = signal(false);
  /** A clicked column's order, over the preset while it is on. */
  protected readonly columnSort = signal<ColumnSort | null>(null);
  protected readonly grouped = signal(this.store.get(VIEW_KEY) === 'grouped');
  private readonly remembered = signal<SortPreset>((this.store.get(SORT_KEY) as SortPreset | null) ?? 'newest');
  private readonly loads = new LoadSequence();
  private readonly search = new CatalogSearch();

  protected readonly sorts = computed(() => SORT_PRESETS.filter((s) => !s.inventory || this.settings.settings().enableInventory !== false));
  protected readonly sort = computed<SortPreset>(() => this.f().sort || this.remembered());
  protected readonly rows = computed(() => {
    const f = this.f();
    if (f.deleted) return this.deletedRows();
    return catalogRows(this.all(), { filter: f, column: this.columnSort(), sort: this.sort(), grouped: this.grouped() }, this.search);
  });

  protected readonly columns = computed<KitColumn<Row>[]>(() => (this.canGroup() ? [{ key: 'pick', header: '', width: '36px' }, ...this.baseColumns] : this.baseColumns));
  private readonly baseColumns: KitColumn<Row>[] = [
    { key: 'name', header: 'الصنف', width: 'minmax(200px, 2fr)', sortable: true },
    { key: 'barcode', header: 'الباركود', width: 'minmax(120px, 1fr)', sortable: true, text: (r) => String(r.barcode ?? '') },
    { key: 'category', header: 'القسم', width: 'minmax(100px, 1fr)', sortable: true, text: (r) => String(r.category_name || 'بدون قسم / عام') },
    { key: 'price', header: 'سعر البيع', width: '100px', sortable: true, align: 'end', text: (r) => this.money(r.sale_price) },
    { key: 'cost', header: 'التكلفة', width: '100px', sortable: true, align: 'end', text: (r) => moneyToText(effectiveCost(r), this.settings.shopDecimals()) },
    { key: 'stock', header: 'الرصيد', width: '90px', sortable: true, align: 'end' },
    { key: 'actions', header: '', width: 'minmax(230px, auto)' },
  ];

  constructor() {
    void this.reload();
    void this.products.categories().then((c) => this.categories.set(c)).catch(() => undefined);
    effect(() => {
      if (this.f().deleted) untracked(() => void this.loadDeleted());
    });
    const subs = [this.products.saved$.subscribe(() => this.reloadSoon()), this.products.deleted$.subscribe(() => this.reloadSoon()),
      inject(OfflineWriteService).mutationCommitted$.subscribe((c) => c.jobType.startsWith('product') && this.reloadSoon())];
    effect(() => {
      this.reach.isOnline();
      untracked(() => this.reloadSoon());
    });
    inject(DestroyRef).onDestroy(() => {
      subs.forEach((s) => s.unsubscribe());
      this.search.stop();
    });
  }

  private timer: ReturnType<typeof setTimeout> | null = null;
  private reloadSoon(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => void this.reload(), 250);
  }

  async reload(): Promise<void> {
    const ticket = this.loads.begin();
    this.error.set(null);
    try {
      const list = await this.products.getCatalogue();
      if (!this.loads.isCurrent(ticket)) return;
      this.offline.set(!this.reach.isOnline());
      this.all.set(list);
      this.search.setProducts(list);
    } catch (e) {
      if (this.loads.isCurrent(ticket)) this.error.set(serverMessage(e, [], 'تعذّر تحميل الأصناف'));
    }
  }

  private async loadDeleted(): Promise<void> {
    try {
      this.deletedRows.set((await this.products.deletedPage(this.f().q)).results);
    } catch (e) {
      this.error.set(serverMessage(e, [], 'تعذّر تحميل الأصناف المحذوفة'));
    }
  }

  /** Grouping needs the shop's groups switched on and the permission. */
  protected readonly canGroup = computed(() => {
    this.auth.currentUser();
    return this.settings.settings().groupSettings.enable_product_groups && this.auth.can('products.group') && !this.f().deleted;
  });
  protected readonly picked = signal<ReadonlySet<string | number>>(new Set());

  protected pick(row: Row): void {
    const next = new Set(this.picked());
    if (next.has(row.id!)) next.delete(row.id!);
    else next.add(row.id!);
    this.picked.set(next);
  }

  /** The group a row belongs to (its own id for a parent), or null. */
  protected groupOf(row: Row): string | number | null {
    if (row.is_variant_parent === true) return row.id ?? null;
    return row.parent_product === null || row.parent_product === undefined || row.parent_product === '' ? null : row.parent_product;
  }

  protected async startGrouping(): Promise<void> {
    const chosen = this.all().filter((p) => this.picked().has(p.id!));
    const refusal = groupingRefusal(chosen);
    if (refusal) return void this.notices.error(refusal);
    await this.openWizard({ products: chosen, categories: this.categories() });
  }

  private async openWizard(data: GroupWizardData): Promise<void> {
    if (!this.reach.isOnline()) return void this.notices.error('تجميع الأصناف يتطلّب اتصالاً بالخادم.');
    const parent = await this.dialogs.open<CatalogProduct, GroupWizardData>(GroupWizard, data);
    if (!parent) return;
    this.picked.set(new Set());
    void this.router.navigate(['/products', parent.id, 'group']);
  }

  protected async openSuggestions(): Promise<void> {
    const chosen = await this.dialogs.open<GroupSuggestion>(GroupSuggestionsDialog);
    if (!chosen) return;
    const products = chosen.products.map((s) => this.all().find((p) => String(p.id) === String(s.id))).filter((p): p is CatalogProduct => !!p);
    const refusal = groupingRefusal(products);
    if (refusal) return void this.notices.error(refusal);
    await this.openWizard({ products, categories: this.categories(), parentName: chosen.parent_name,
      labels: products.map((p) => chosen.products.find((s) => String(s.id) === String(p.id))?.label ?? '') });
  }

  protected async detach(row: Row): Promise<void> {
    const answer = await this.confirm.ask({ title: `فصل «${row.product_name}» عن المجموعة`, message: 'يعود الصنف مستقلاً بسعره ورصيده.', confirmLabel: 'فصل' });
    if (answer.choice !== 'confirm') return;
    try {
      await this.groups.detach(row).catch(async (e) => {
        if ((e as { status?: number })?.status !== 409) throw e;
        const again = await this.confirm.ask({ title: `فصل «${row.product_name}»`, message: serverMessage(e, ['detail'], 'على المتغيّر رصيد.'), confirmLabel: 'متابعة', type: 'warning' });
        if (again.choice === 'confirm') await this.groups.detach(row, true);
      });
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, ['detail'], 'تعذّر فصل المتغيّر'));
    }
  }

  protected can(p: string | string[]): boolean {
    this.auth.currentUser();
    return this.auth.can(p);
  }

  protected money(v: unknown): string {
    return moneyToText(Math.round(Number(v ?? 0) * 1000) || 0, this.settings.shopDecimals());
  }

  protected stock(p: Row): string {
    if (p.track_stock === false || p.product_type === 'service') return '—';
    return String(Math.round(stockOf(p) * 1000) / 1000);
  }

  protected state_(p: Row): string {
    return stockState(p);
  }

  protected pending(p: Row): boolean {
    return isPending(p);
  }

  protected sortBy(key: string): void {
    this.columnSort.set(nextColumnSort(this.columnSort(), key));
  }

  protected setGrouped(on: boolean): void {
    this.grouped.set(on);
    this.store.set(VIEW_KEY, on ? 'grouped' : 'flat');
  }

  /** The server's spreadsheet of the catalogue. */
  protected async exportList(): Promise<void> {
    if (this.exporting()) return;
    this.exporting.set(true);
    try {
      const day = todayIn(this.settings.regionalSettings().timezone || 'UTC');
      await this.downloads.fetch('products/export_excel/', {}, `products_catalog_${day}.xlsx`);
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'تعذّر تصدير الأصناف'));
    } finally {
      this.exporting.set(false);
    }
  }

  protected setSort(id: SortPreset): void {
    this.columnSort.set(null);
    this.remembered.set(id);
    this.store.set(SORT_KEY, id);
    this.state.patch({ sort: id });
  }

  protected toggle(flag: ProductFlag): void {
    const on = this.f().flags.includes(flag);
    let next = on ? this.f().flags.filter((x) => x !== flag) : [...this.f().flags, flag];
    if (!on && flag === 'below_cost') next = next.filter((x) => x !== 'no_cost');
    if (!on && flag === 'no_cost') next = next.filter((x) => x !== 'below_cost');
    this.state.patch({ flags: next });
  }

  protected open(row: Row): void {
    if (this.f().deleted || !this.can('products.edit')) return;
    void this.router.navigate(['/products', row.id, 'edit']);
  }

  protected async remove(row: Row): Promise<void> {
    const name = String(row.product_name ?? '');
    const answer = await this.confirm.ask({ title: 'حذف الصنف', message: `هل أنت متأكد من حذف الصنف "${name}"؟ يمكنك استرجاعه لاحقاً من الأصناف المحذوفة.`, confirmLabel: 'حذف', deleting: name });
    if (answer.choice !== 'confirm') return;
    try {
      await this.products.deleteProduct(row.id!);
      this.notices.success(`تم حذف الصنف "${name}"`);
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'فشل حذف الصنف'));
    }
  }

  protected async restore(row: Row): Promise<void> {
    try {
      await this.products.restoreProduct(row.id!);
      this.notices.success(`عاد «${row.product_name}» إلى الأصناف`);
      await this.loadDeleted();
      await this.reload();
    } catch {
      this.notices.error('تعذّر استرجاع الصنف');
    }
  }

  protected async merge(row: Row): Promise<void> {
    if (!this.reach.isOnline()) {
      this.notices.error('دمج الأصناف يتطلّب اتصالاً مباشراً بالخادم ولا يعمل في وضع عدم الاتصال.');
      return;
    }
    const merged = await this.dialogs.open<boolean, { target: Row; products: Row[] }>(MergeDialog, { target: row, products: this.all() });
    if (merged) await this.reload();
  }
}
