import { ChangeDetectionStrategy, Component, computed, effect, inject, signal, untracked } from '@angular/core';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { MirrorSyncService } from '../../offline/sync/mirror/mirror-sync.service';
import { KitDialogService, LoadSequence, TabbedWorkspace, WorkspaceTab } from '../../shared';
import { OfflineNote } from '../inventory/offline-note';
import { Warehouse, WarehouseService } from '../../domain/inventory/warehouse.service';
import { BatchDialog } from './batch-dialog';
import { Batch, BatchTab, batchCounters, batchStatus, batchesOfTab, matchesBatch } from '../../domain/pharmacy/batch-rules';
import { PharmacyService } from '../../domain/pharmacy/pharmacy.service';
import { refusalText } from './refusal';

const TABS: readonly WorkspaceTab[] = [
  { id: 'all', label: 'كل التشغيلات', permission: ['products.view', 'sales.create'] },
  { id: 'near-expiry', label: 'قريبة الانتهاء', permission: ['products.view', 'sales.create'] },
  { id: 'expired', label: 'منتهية الصلاحية', permission: ['products.view', 'sales.create'] },
];

/** Batches of medicines with their expiry: every batch, the near-expiry ones and the expired ones, in the shop's days. */
@Component({
  selector: 'app-batches-screen',
  imports: [OfflineNote],
  template: `
    <section class="p-screen" data-testid="batches-screen">
      <header class="p-head">
        <div class="p-head__text"><h1>إدارة الدفعات وتواريخ الصلاحية</h1><p>تشغيلات الأدوية في المستودعات، وما يقترب من الانتهاء أو انتهى</p></div>
        <span class="p-fill"></span>
        <button type="button" class="btn btn--primary" data-testid="batch-new" [disabled]="offline()" [title]="offline() ? 'إضافة تشغيلة تتطلب اتصالاً بالخادم' : ''" (click)="add()">+ تشغيلة جديدة</button>
      </header>
      <div class="p-summary">
        <div class="p-card"><span class="muted">قريبة الانتهاء (خلال {{ threshold() }} يوماً)</span><strong data-testid="count-near">{{ counters().near }}</strong></div>
        <div class="p-card"><span class="muted">منتهية الصلاحية</span><strong data-testid="count-expired" class="ph-expired">{{ counters().expired }}</strong></div>
      </div>
      <nav class="p-tabs" role="tablist">
        @for (t of visible(); track t.id) {
          <button type="button" role="tab" [attr.data-testid]="'tab-' + t.id" [attr.aria-selected]="tab() === t.id" (click)="choose(t.id)">{{ t.label }}</button>
        }
      </nav>
      <div class="p-filters p-card">
        <select class="k-input" data-testid="batch-warehouse-filter" [value]="warehouse()" (change)="warehouse.set($any($event.target).value)">
          <option value="">كل المستودعات</option>
          @for (w of warehouses(); track w.id) { <option [value]="w.id">{{ w.name }}</option> }
        </select>
        <input class="k-input p-search" type="search" placeholder="بحث باسم الدواء أو رقم التشغيلة" data-testid="batch-search" [value]="q()" (input)="q.set($any($event.target).value)" />
      </div>
      <app-offline-note [offline]="offline()" [at]="syncedAt()" />
      @if (error()) { <p class="k-alert k-alert--error" role="alert">{{ error() }}</p> }
      <table class="kit-plain-table" data-testid="batches-table">
        <thead><tr><th>الدواء</th><th>رقم التشغيلة</th><th>المستودع</th><th>تاريخ الانتهاء</th><th class="num">الكمية</th><th>الحالة</th></tr></thead>
        <tbody>
          @for (b of shown(); track b.id) {
            <tr data-testid="batch-row" [attr.data-state]="status(b).state">
              <td>{{ b.product_name }}</td><td dir="ltr" class="ph-code">{{ b.batch_number }}</td><td>{{ b.warehouse_name }}</td>
              <td dir="ltr" class="ph-code">{{ b.expiry_date ?? '—' }}</td><td class="num">{{ b.quantity }}</td>
              <td><span data-testid="batch-status" [class]="'ph-state ph-' + status(b).state">{{ status(b).label }}</span></td>
            </tr>
          } @empty {
            <tr><td colspan="6" class="p-note">{{ loading() ? 'جارٍ التحميل…' : 'لا توجد تشغيلات' }}</td></tr>
          }
        </tbody>
      </table>
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', './pharmacy.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BatchesScreenComponent extends TabbedWorkspace {
  private readonly pharmacy = inject(PharmacyService);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  private readonly mirror = inject(MirrorSyncService);
  private readonly dialogs = inject(KitDialogService);
  protected readonly warehouses = signal<Warehouse[]>([]);
  protected readonly warehouse = signal('');
  protected readonly q = signal('');
  protected readonly rows = signal<Batch[]>([]);
  protected readonly offline = signal(false);
  protected readonly loading = signal(true);
  protected readonly error = signal<string | null>(null);
  private readonly loads = new LoadSequence();
  protected readonly threshold = computed(() => this.settings.settings().nearExpiryAlertDays);
  private readonly zone = computed(() => this.settings.regionalSettings().timezone || 'UTC');
  protected readonly syncedAt = computed(() => this.mirror.lastSyncAt());
  protected readonly shown = computed(() => this.rows().filter((b) => matchesBatch(b, this.q())));
  protected readonly counters = computed(() => batchCounters(this.shown(), this.threshold(), this.zone()));

  constructor() {
    super(TABS);
    void inject(WarehouseService).list(true).then((w) => this.warehouses.set(w)).catch(() => undefined);
    effect(() => {
      const tab = this.tab() as BatchTab;
      const warehouse = this.warehouse();
      this.threshold();
      this.reach.isOnline();
      untracked(() => void this.load(tab, warehouse));
    });
  }

  private async load(tab: BatchTab, warehouse: string): Promise<void> {
    const n = this.loads.begin();
    this.loading.set(true);
    try {
      const read = await this.pharmacy.batches(tab, this.threshold(), warehouse || null);
      if (!this.loads.isCurrent(n)) return;
      // The device's list holds every batch: the tab is chosen here, in the shop's days.
      this.rows.set(read.local ? batchesOfTab(read.batches, tab, this.threshold(), this.zone()) : read.batches);
      this.offline.set(read.local);
      this.error.set(null);
    } catch (e) {
      if (this.loads.isCurrent(n)) this.error.set(refusalText(e, 'تعذّر تحميل التشغيلات.'));
    } finally {
      if (this.loads.isCurrent(n)) this.loading.set(false);
    }
  }

  protected status(b: Batch) {
    return batchStatus(b, this.threshold(), this.zone());
  }

  protected async add(): Promise<void> {
    const saved = await this.dialogs.open<boolean>(BatchDialog, { warehouses: this.warehouses() });
    if (saved) void this.load(this.tab() as BatchTab, this.warehouse());
  }
}
