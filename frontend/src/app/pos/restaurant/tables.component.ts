import { DOCUMENT } from '@angular/common';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { Router } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { ShopHostService } from '../../core/session/shop-host.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { printInIframe } from '../../printing/receipt/print-frame';
import { BusyActions, KitDialogService, LoadSequence } from '../../shared';
import { labelSheet, qrImageOf } from '../../printing/labels/qr-labels';
import { TABLE_STATE_LABELS, serverError, sittingText, tableMenuLink } from './restaurant-rules';
import { RestaurantService } from './restaurant.service';
import { Area, DiningTable, TableState } from './restaurant-types';
import { correctedClock, onChanges } from './screen-clock';
import { TableQrDialog } from './table-qr-dialog';

export const FLOOR_OFFLINE = 'لا اتصال بالخادم. شاشات الصالة تحتاج اتصالاً لأن الطاولة الواحدة يشترك فيها أكثر من قرسون — ما تراه الآن قد يكون قديماً.';

/** The dining room: areas, tables in their states, and each table's actions. */
@Component({
  selector: 'app-restaurant-tables',
  imports: [FormsModule],
  styleUrl: './restaurant.css',
  template: `
    <header class="r-head">
      <h1>الصالة والطاولات</h1>
      <span class="muted" data-testid="floor-counts">{{ counts() }}</span>
      @if (canManage()) {
        <span class="r-row">
          <button type="button" class="btn" (click)="printLabels()">طباعة ملصقات الباركود</button>
          <button type="button" class="btn" data-testid="new-area" (click)="editArea(null)">قسم جديد</button>
          <button type="button" class="btn btn--primary" data-testid="new-table" (click)="editTable(null)">طاولة جديدة</button>
        </span>
      }
    </header>
    @if (!online()) { <p class="r-banner" role="status" data-testid="floor-offline">{{ offlineText }}</p> }
    <nav class="r-chips" aria-label="الأقسام">
      <button type="button" class="chip" [class.chip--on]="area() === null" (click)="area.set(null)">الكل</button>
      @for (a of areas(); track a.id) {
        <button type="button" class="chip" data-testid="area-chip" [class.chip--on]="area() === a.id" (click)="area.set(a.id)">{{ a.name }} · طابق {{ a.floor }}</button>
        @if (canManage() && area() === a.id) { <button type="button" class="btn btn--small btn--danger" (click)="deleteArea(a)">حذف القسم</button> }
      }
    </nav>
    <section class="r-grid">
      @for (t of visible(); track t.id) {
        <button type="button" class="r-table r-table--{{ t.state }}" data-testid="floor-table" [attr.data-table]="t.label" (click)="choose(t)">
          <span class="r-table__label">{{ t.label }}</span>
          <span class="muted">{{ t.area_name }}</span>
          <span class="r-state" data-testid="floor-table-state">{{ stateLabel(t.state) }}</span>
          @if (t.open_order; as o) {
            <span>{{ o.waiter_name }} · <b dir="ltr">{{ o.total_amount }}</b></span>
            <span class="muted">{{ sitting(o.opened_at) }}</span>
            @if (o.ready_count > 0) { <span class="r-badge r-badge--ready">{{ o.ready_count }} جاهز</span> }
          } @else {
            <span class="muted">{{ t.seats }} مقاعد</span>
          }
        </button>
        @if (t.state === 'cleaning' && canChangeState()) {
          <button type="button" class="btn btn--small" data-testid="table-freed" [disabled]="!online()" (click)="setState(t, 'free')">أصبحت متاحة</button>
        }
      }
    </section>
    @if (sheet(); as t) {
      <section class="r-panel" data-testid="table-sheet" aria-label="إجراءات الطاولة">
        <h2>طاولة {{ t.label }} <small class="muted">{{ t.area_name }}</small></h2>
        <label class="r-row">عدد الضيوف <input class="k-input" type="number" min="1" style="width: 90px" data-testid="sheet-guests" [(ngModel)]="guests" /></label>
        <div class="r-row">
          <button type="button" class="btn btn--primary" data-testid="sheet-open" [disabled]="!online() || busy.isBusy('open')" (click)="openOrder(t)">فتح الطاولة وبدء الطلب</button>
          @for (s of stateChoices(t); track s) {
            <button type="button" class="btn" [disabled]="!online()" (click)="setState(t, s)">{{ stateLabel(s) }}</button>
          }
          <button type="button" class="btn" data-testid="sheet-qr" (click)="showQr(t)">باركود الطاولة</button>
          @if (canManage()) {
            <button type="button" class="btn" (click)="editTable(t)">تعديل</button>
            <button type="button" class="btn btn--danger" (click)="deleteTable(t)">حذف</button>
          }
          <button type="button" class="btn" (click)="sheet.set(null)">إغلاق</button>
        </div>
      </section>
    }
    @if (tableForm(); as f) {
      <form class="r-panel" data-testid="table-form" (ngSubmit)="saveTable()">
        <h2>{{ f.id ? 'تعديل الطاولة' : 'طاولة جديدة' }}</h2>
        <label class="r-row">رقم الطاولة <input class="k-input" name="label" data-testid="table-form-label" [(ngModel)]="f.label" /></label>
        <label class="r-row">القسم
          <select class="k-input" name="area" [(ngModel)]="f.area">@for (a of areas(); track a.id) { <option [ngValue]="a.id">{{ a.name }}</option> }</select>
        </label>
        <label class="r-row">المقاعد <input class="k-input" type="number" min="1" name="seats" [(ngModel)]="f.seats" /></label>
        <div class="r-row">
          <button type="submit" class="btn btn--primary" data-testid="table-form-save" [disabled]="busy.isBusy('table')">حفظ</button>
          <button type="button" class="btn" (click)="tableForm.set(null)">إلغاء</button>
        </div>
      </form>
    }
    @if (areaForm(); as f) {
      <form class="r-panel" data-testid="area-form" (ngSubmit)="saveArea()">
        <h2>{{ f.id ? 'تعديل القسم' : 'قسم جديد' }}</h2>
        <label class="r-row">اسم القسم <input class="k-input" name="name" data-testid="area-form-name" [(ngModel)]="f.name" /></label>
        <label class="r-row">الطابق <input class="k-input" type="number" name="floor" [(ngModel)]="f.floor" /></label>
        <div class="r-row">
          <button type="submit" class="btn btn--primary" [disabled]="busy.isBusy('area')">حفظ</button>
          <button type="button" class="btn" (click)="areaForm.set(null)">إلغاء</button>
        </div>
      </form>
    }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class RestaurantTablesComponent {
  private readonly api = inject(RestaurantService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly router = inject(Router);
  private readonly dialogs = inject(KitDialogService);
  private readonly settings = inject(StoreSettingsService);
  private readonly doc = inject(DOCUMENT);
  private readonly host = inject(ShopHostService);
  protected readonly online = inject(ReachabilityService).isOnline;
  protected readonly busy = new BusyActions();
  protected readonly offlineText = FLOOR_OFFLINE;
  private readonly loads = new LoadSequence();
  private readonly now = correctedClock(60_000);

  protected readonly areas = signal<Area[]>([]);
  protected readonly tables = signal<DiningTable[]>([]);
  protected readonly area = signal<Area['id'] | null>(null);
  protected readonly sheet = signal<DiningTable | null>(null);
  protected readonly tableForm = signal<{ id: DiningTable['id'] | null; label: string; area: Area['id'] | null; seats: number } | null>(null);
  protected readonly areaForm = signal<{ id: Area['id'] | null; name: string; floor: number } | null>(null);
  protected guests = 2;

  protected readonly canManage = computed(() => this.auth.can('restaurant.manage_tables'));
  protected readonly canChangeState = computed(() => this.auth.can(['restaurant.change_table_state', 'restaurant.manage_tables']));
  protected readonly visible = computed(() => {
    const a = this.area();
    return this.tables().filter((t) => a === null || String(t.area) === String(a));
  });
  protected readonly counts = computed(() => {
    const list = this.visible();
    const n = (s: TableState) => list.filter((t) => t.state === s).length;
    return `${list.length} طاولة · ${n('occupied')} مشغولة · ${n('free')} متاحة · ${n('cleaning')} تحتاج ترتيباً`;
  });

  constructor() {
    void this.load();
    onChanges(this.api.changes$, () => void this.loadTables());
  }

  private async load(): Promise<void> {
    try {
      this.areas.set(await this.api.getAreas());
    } catch {
      /* the last areas stay */
    }
    await this.loadTables();
  }

  /** Reads the tables; only the newest answer is shown. */
  private async loadTables(): Promise<void> {
    const ticket = this.loads.begin();
    try {
      const tables = await this.api.getTables();
      if (this.loads.isCurrent(ticket)) this.tables.set(tables);
    } catch {
      /* a failed read leaves the floor as it was */
    }
  }

  protected stateLabel(s: TableState): string {
    return TABLE_STATE_LABELS[s] ?? s;
  }

  protected sitting(openedAt: string): string {
    return sittingText(openedAt, this.now());
  }

  protected stateChoices(t: DiningTable): TableState[] {
    const all: TableState[] = this.canManage() ? ['free', 'reserved', 'cleaning', 'out_of_service'] : this.canChangeState() ? ['free', 'reserved', 'cleaning'] : [];
    return all.filter((s) => s !== t.state);
  }

  protected choose(t: DiningTable): void {
    if (t.open_order) {
      void this.router.navigate(['/restaurant/order', t.id]);
      return;
    }
    if (t.state === 'out_of_service') {
      this.notices.warning('هذه الطاولة خارج الخدمة');
      if (!this.canManage()) return;
    }
    this.guests = 2;
    this.sheet.set(t);
  }

  protected async openOrder(t: DiningTable): Promise<void> {
    await this.busy.run('open', async () => {
      try {
        await this.api.openOrder({ table: t.id, guests_count: Math.max(1, Math.floor(Number(this.guests) || 1)) });
        this.sheet.set(null);
        await this.router.navigate(['/restaurant/order', t.id]);
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر فتح الطاولة'));
      }
    });
  }

  protected async setState(t: DiningTable, state: TableState): Promise<void> {
    await this.busy.run(`state-${t.id}`, async () => {
      try {
        await this.api.setTableState(t.id, state);
        this.sheet.set(null);
        await this.loadTables();
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر تغيير حالة الطاولة'));
      }
    });
  }

  protected showQr(t: DiningTable): void {
    void this.dialogs.open(TableQrDialog, { table: t, canManage: this.canManage() });
  }

  protected async printLabels(): Promise<void> {
    const list = this.visible().filter((t) => t.is_active && t.qr_token);
    if (!list.length) {
      this.notices.warning('لا طاولات لطباعة ملصقاتها');
      return;
    }
    const origin = this.host.apiOrigin();
    const labels = await Promise.all(list.map(async (t) => ({ table: t.label, area: t.area_name, image: (await qrImageOf(tableMenuLink(origin, t.qr_token))) ?? '' })));
    void printInIframe(this.doc, labelSheet(this.settings.settings().name, labels));
  }

  protected editTable(t: DiningTable | null): void {
    this.areaForm.set(null);
    this.tableForm.set(t ? { id: t.id, label: t.label, area: t.area, seats: t.seats }
      : { id: null, label: '', area: this.area() ?? this.areas()[0]?.id ?? null, seats: 4 });
  }

  protected async saveTable(): Promise<void> {
    const f = this.tableForm();
    if (!f) return;
    if (!f.label.trim() || f.area === null) {
      this.notices.error('رقم الطاولة والقسم إلزاميان');
      return;
    }
    await this.busy.run('table', async () => {
      const body = { label: f.label.trim(), area: f.area, seats: Math.max(1, Math.floor(Number(f.seats) || 4)), is_active: true };
      try {
        if (f.id === null) await this.api.createTable(body);
        else await this.api.updateTable(f.id, body);
        this.notices.success('حُفظت الطاولة');
        this.tableForm.set(null);
        await this.load();
      } catch (e) {
        const label = (e as { error?: { label?: string[] } })?.error?.label?.[0];
        this.notices.error(label || 'تعذّر حفظ الطاولة');
      }
    });
  }

  protected async deleteTable(t: DiningTable): Promise<void> {
    const answer = await this.confirm.confirm({ title: 'حذف الطاولة', message: `تُحذف الطاولة «${t.label}»، وتبقى طلباتها السابقة في التقارير.`, type: 'error', confirmLabel: 'حذف' });
    if (answer.choice !== 'confirm') return;
    try {
      await this.api.deleteTable(t.id);
      this.sheet.set(null);
      await this.load();
    } catch {
      this.notices.error('تعذّر حذف الطاولة — قد يكون عليها طلبٌ مفتوح');
    }
  }

  protected editArea(a: Area | null): void {
    this.tableForm.set(null);
    this.areaForm.set(a ? { id: a.id, name: a.name, floor: a.floor } : { id: null, name: '', floor: 0 });
  }

  protected async saveArea(): Promise<void> {
    const f = this.areaForm();
    if (!f) return;
    if (!f.name.trim()) {
      this.notices.error('اسم القسم إلزامي');
      return;
    }
    await this.busy.run('area', async () => {
      try {
        const body = { name: f.name.trim(), floor: Math.floor(Number(f.floor) || 0), is_active: true };
        if (f.id === null) await this.api.createArea({ ...body, sort_order: this.areas().length });
        else await this.api.updateArea(f.id, body);
        this.areaForm.set(null);
        await this.load();
      } catch {
        this.notices.error('تعذّر حفظ القسم — قد يكون الاسم مكرّراً');
      }
    });
  }

  /** An area that still has tables is refused here, before any request. */
  protected async deleteArea(a: Area): Promise<void> {
    const count = this.tables().filter((t) => String(t.area) === String(a.id)).length;
    if (count > 0) {
      this.notices.error(`في «${a.name}» ${count} طاولة — انقلها أو احذفها أوّلاً.`);
      return;
    }
    try {
      await this.api.deleteArea(a.id);
      this.notices.success('حُذف القسم');
      this.area.set(null);
      await this.load();
    } catch (e) {
      this.notices.error(serverError(e, 'تعذّر حذف القسم'));
    }
  }
}
