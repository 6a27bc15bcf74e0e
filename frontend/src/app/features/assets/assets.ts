import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { KitDialogService } from '../../shared/dialog/kit-dialog.service';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { refusalText } from '../accounting/accounting-errors';
import { Warehouse, WarehouseService } from '../../domain/inventory/warehouse.service';
import { AssetAuditsPanel } from './asset-audits';
import { AssetCategoriesPanel } from './asset-categories';
import { AssetMaintenancePanel } from './asset-maintenance';
import { AssetProfileDialog } from './asset-profile';
import { Asset, AssetCategory, AssetFilters, STATUS_LABELS, codeOf, filterAssets } from './asset-rules';
import { AssetService } from './asset.service';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Tab = 'assets' | 'maintenance' | 'audits' | 'categories';
type Row = Record<string, unknown>;

const TABS: [Tab, string][] = [['assets', 'سجل الأصول'], ['maintenance', 'الصيانة'], ['audits', 'جرد الأصول'], ['categories', 'التصنيفات']];

/** The fixed-assets register with its figures, and the maintenance, audits and categories tabs. */
@Component({
  selector: 'app-assets',
  imports: [MoneyPipe, FormsModule, OfflineGate, RouterLink, AssetMaintenancePanel, AssetAuditsPanel, AssetCategoriesPanel],
  template: `
    <section class="p-screen" dir="rtl" data-testid="assets">
      <header class="p-head">
        <div class="p-head__text"><h1>إدارة الأصول</h1><p>الأصول الثابتة وعهدتها وصيانتها وجردها</p></div>
        <span class="spacer"></span>
        @if (manage()) { <a class="btn btn--primary" routerLink="/assets/new" data-testid="asset-new">+ أصل جديد</a> }
      </header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else {
        @if (loadError()) { <div class="k-alert k-alert--error" data-testid="assets-error">{{ loadError() }} <button type="button" class="btn btn--small" data-testid="assets-retry" (click)="load()">إعادة المحاولة</button></div> }
        <div class="p-summary">
          <div class="p-card"><span class="a-muted">إجمالي الأصول</span><strong data-testid="assets-total">{{ stat('total_assets') }}</strong></div>
          <div class="p-card"><span class="a-muted">قيمة الشراء</span><strong>{{ (stat('total_purchase_value')) | money: 'plain' }}</strong></div>
          <div class="p-card"><span class="a-muted">القيمة الدفترية</span><strong>{{ (stat('total_current_value')) | money: 'plain' }}</strong></div>
          <div class="p-card"><span class="a-muted">مجمع الإهلاك</span><strong>{{ (stat('total_accumulated_depreciation')) | money: 'plain' }}</strong></div>
          <div class="p-card"><span class="a-muted">في العهدة</span><strong>{{ stat('in_use_count') }}</strong></div>
          <div class="p-card"><span class="a-muted">الصيانة</span><strong>{{ +stat('maintenance_count') + +stat('upcoming_maintenance_count') }}</strong></div>
        </div>
        <div class="p-tabs" role="tablist">
          @for (t of tabs; track t[0]) { <button type="button" role="tab" [attr.data-testid]="'assets-tab-' + t[0]" [attr.aria-selected]="tab() === t[0]" (click)="choose(t[0])">{{ t[1] }}</button> }
        </div>
        @switch (tab()) {
          @case ('assets') {
            <div class="p-card p-filters">
              <input class="k-input p-search" data-testid="assets-search" placeholder="بحث بالاسم أو الرمز أو الرقم التسلسلي" [ngModel]="filters().search" (ngModelChange)="filter({ search: $event })" />
              <select class="k-input" [ngModel]="filters().category" (ngModelChange)="filter({ category: $event })">
                <option value="all">كل التصنيفات</option>
                @for (c of categories(); track c.id) { <option [value]="'' + c.id">{{ c.name }}</option> }
              </select>
              <select class="k-input" [ngModel]="filters().status" (ngModelChange)="filter({ status: $event })">
                <option value="all">كل الحالات</option>
                @for (s of statuses; track s[0]) { <option [value]="s[0]">{{ s[1] }}</option> }
              </select>
            </div>
            @if (moving(); as m) {
              <div class="p-card a-row2" data-testid="asset-transfer">
                <strong style="grid-column: 1 / -1">نقل الأصل وتحويل العهدة: {{ m.asset.name }}</strong>
                <label class="k-field">الفرع
                  <select class="k-input" [ngModel]="m.branch" (ngModelChange)="moveEdit({ branch: $event })">
                    <option value="">—</option>
                    @for (w of warehouses(); track w.id) { <option [value]="'' + w.id">{{ w.name }}</option> }
                  </select>
                </label>
                <label class="k-field">الموقع <input class="k-input" data-testid="transfer-location" [ngModel]="m.location" (ngModelChange)="moveEdit({ location: $event })" /></label>
                <label class="k-field">العهدة
                  <select class="k-input" data-testid="transfer-holder" [ngModel]="m.holder" (ngModelChange)="moveEdit({ holder: $event })">
                    <option value="">—</option>
                    @for (h of holders(); track h.id) { <option [value]="'' + h.id">{{ h.name }}</option> }
                  </select>
                </label>
                <label class="k-field">السبب <input class="k-input" data-testid="transfer-reason" [ngModel]="m.reason" (ngModelChange)="moveEdit({ reason: $event })" /></label>
                <div class="a-inline"><button type="button" class="btn btn--primary" data-testid="transfer-save" [disabled]="busy()" (click)="transfer()">نقل</button><button type="button" class="btn" (click)="moving.set(null)">إلغاء</button></div>
              </div>
            }
            <div class="p-card">
              <table class="kit-plain-table" data-testid="assets-table">
                <thead><tr><th>الرمز</th><th>الأصل</th><th>التصنيف</th><th>الموقع</th><th>العهدة</th><th class="a-num">قيمة الشراء</th><th class="a-num">القيمة الدفترية</th><th>الحالة</th><th></th></tr></thead>
                <tbody>
                  @for (a of shown(); track a.id) {
                    <tr data-testid="asset-row" [attr.data-code]="code(a)">
                      <td>{{ code(a) }}<div class="a-muted">{{ a.serial_number }}</div></td>
                      <td><strong>{{ a.name }}</strong><div class="a-muted">{{ a.brand }} {{ a.model_number }}</div></td>
                      <td>{{ a.category_name || 'عام' }}</td>
                      <td>{{ a.branch_name || 'المقر الرئيسي' }}<div class="a-muted">{{ a.location_details }}</div></td>
                      <td>{{ a.assigned_to_name || 'بدون عهدة' }}</td>
                      <td class="a-num">{{ a.purchase_price | money: 'plain' }}</td><td class="a-num">{{ a.current_value | money: 'plain' }}</td>
                      <td>{{ status(a.status) }}</td>
                      <td class="p-actions">
                        <button type="button" class="btn btn--small" data-testid="asset-profile-open" (click)="profile(a)">الملف</button>
                        @if (manage()) {
                          <button type="button" class="btn btn--small" data-testid="asset-transfer-open" (click)="startMove(a)">نقل</button>
                          <button type="button" class="btn btn--small" data-testid="asset-maintain" (click)="maintain(a)">صيانة</button>
                          <a class="btn btn--small" [routerLink]="['/assets', a.id, 'edit']">تعديل</a>
                          <button type="button" class="btn btn--small btn--danger" data-testid="asset-delete" (click)="remove(a)">حذف</button>
                        }
                      </td>
                    </tr>
                  } @empty { <tr><td colspan="9" class="a-muted">لا أصول مطابقة.</td></tr> }
                </tbody>
              </table>
            </div>
          }
          @case ('maintenance') { <app-asset-maintenance [assets]="assets()" [chosen]="maintainFor()" [manage]="manage()" [today]="today()" (changed)="load()" /> }
          @case ('audits') { <app-asset-audits [warehouses]="warehouses()" [manage]="manage()" [today]="today()" /> }
          @case ('categories') { <app-asset-categories [categories]="categories()" [manage]="manage()" (changed)="load()" /> }
        }
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AssetsComponent {
  private readonly service = inject(AssetService);
  private readonly reach = inject(ReachabilityService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly dialogs = inject(KitDialogService);
  private readonly auth = inject(AuthService);
  private readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  private readonly warehouseService = inject(WarehouseService);
  private readonly accounting = inject(AccountingService);
  protected readonly tabs = TABS;
  protected readonly statuses = Object.entries(STATUS_LABELS);
  protected readonly screen = new FallbackScreen<true>(() => this.load());
  protected readonly tab = signal<Tab>(this.initialTab());
  protected readonly stats = signal<Row>({});
  protected readonly assets = signal<Asset[]>([]);
  protected readonly categories = signal<AssetCategory[]>([]);
  protected readonly warehouses = signal<Warehouse[]>([]);
  protected readonly holders = signal<{ id: number | string; name: string }[]>([]);
  protected readonly filters = signal<AssetFilters>({ category: 'all', branch: 'all', status: 'all', search: '' });
  protected readonly shown = computed(() => filterAssets(this.assets(), this.filters()));
  protected readonly loadError = signal<string | null>(null);
  protected readonly busy = signal(false);
  protected readonly maintainFor = signal<Asset['id'] | null>(null);
  protected readonly moving = signal<{ asset: Asset; branch: string; location: string; holder: string; reason: string } | null>(null);
  protected readonly manage = computed(() => this.auth.can('assets.manage'));
  protected readonly today = computed(() => this.accounting.shopToday());

  constructor() {
    void this.load();
  }

  private initialTab(): Tab {
    const t = this.route.snapshot.queryParamMap.get('tab');
    return TABS.some(([id]) => id === t) ? (t as Tab) : 'assets';
  }

  /** Reads the register; a failed read keeps what was shown and offers a retry. */
  async load(): Promise<void> {
    this.loadError.set(null);
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      const [stats, categories, assets] = await Promise.all([this.service.getStats(), this.service.getCategories(), this.service.getAssets()]);
      this.stats.set(stats);
      this.categories.set(categories);
      this.assets.set(assets);
      this.screen.show({ data: true, fromCache: false, savedAt: null });
      void this.warehouseService.list(true).then((w) => this.warehouses.set(w), () => undefined);
      void this.service.employees().then((e) => this.holders.set(e));
    } catch (e) {
      if (!this.screen.failed(e)) this.loadError.set(refusalText(e, ['detail'], 'تعذر تحميل سجل الأصول.'));
    }
  }

  protected choose(tab: Tab): void {
    this.tab.set(tab);
    void this.router.navigate([], { relativeTo: this.route, queryParams: { tab: tab === 'assets' ? null : tab }, replaceUrl: true });
  }

  protected filter(p: Partial<AssetFilters>): void {
    this.filters.update((f) => ({ ...f, ...p }));
  }

  protected stat(k: string): string {
    return String(this.stats()[k] ?? 0);
  }

  protected code = codeOf;

  protected status(s: string): string {
    return STATUS_LABELS[s as keyof typeof STATUS_LABELS] ?? s;
  }

  protected profile(a: Asset): void {
    void this.service.getAsset(a.id).then((full) => this.dialogs.open(AssetProfileDialog, full), () => this.dialogs.open(AssetProfileDialog, a));
  }

  protected maintain(a: Asset): void {
    this.maintainFor.set(a.id);
    this.choose('maintenance');
  }

  protected startMove(a: Asset): void {
    const holder = this.holders().length ? a.custodian : a.assigned_to;
    this.moving.set({ asset: a, branch: a.branch ? String(a.branch) : '', location: a.location_details ?? '', holder: holder ? String(holder) : '', reason: '' });
  }

  protected moveEdit(p: Partial<{ branch: string; location: string; holder: string; reason: string }>): void {
    this.moving.update((m) => (m ? { ...m, ...p } : m));
  }

  async transfer(): Promise<void> {
    const m = this.moving();
    if (!m || this.busy()) return;
    this.busy.set(true);
    try {
      const body: Row = {};
      if (m.branch) body['to_branch'] = m.branch;
      if (m.location.trim()) body['to_location'] = m.location.trim();
      if (m.holder) body[this.holders().length ? 'to_employee' : 'to_user'] = m.holder;
      if (m.reason.trim()) body['reason'] = m.reason.trim();
      await this.service.transferAsset(m.asset.id, body);
      this.notices.success('تم نقل الأصل وتحديث العهدة بنجاح');
      this.moving.set(null);
      await this.load();
    } catch {
      this.notices.error('فشل نقل الأصل.');
    } finally {
      this.busy.set(false);
    }
  }

  async remove(a: Asset): Promise<void> {
    const answer = await this.confirm.ask({ title: 'حذف الأصل', message: `هل أنت متأكد من حذف الأصل "${a.name}" (${codeOf(a)})؟`, deleting: a.name });
    if (answer.choice !== 'confirm') return;
    try {
      await this.service.deleteAsset(a.id);
      this.notices.success('تم حذف الأصل بنجاح');
      await this.load();
    } catch {
      this.notices.error('فشل حذف الأصل.');
    }
  }
}
