import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { NoticeService } from '../../core/notices/notice.service';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { BusyActions } from '../../shared';
import { serverError } from './restaurant-rules';
import { RestaurantService } from './restaurant.service';
import { Id, ModifierGroup, RestaurantSettings, Station } from './restaurant-types';

type Tab = 'stations' | 'modifiers' | 'settings';

const SWITCHES: { key: keyof RestaurantSettings; label: string }[] = [
  { key: 'takeaway_enabled', label: 'السماح بطلبات السفري' },
  { key: 'auto_print_kitchen_tickets', label: 'طباعة بون المطبخ تلقائياً' },
  { key: 'allow_item_edit_after_send', label: 'السماح بتعديل بندٍ أُرسل للمطبخ' },
  { key: 'require_manager_pin_for_void', label: 'رمز مدير لإلغاء بندٍ حُضّر' },
  { key: 'allow_self_order', label: 'السماح للزبون بالطلب من الباركود' },
  { key: 'self_order_requires_approval', label: 'طلب الزبون يحتاج اعتماد القرسون' },
];

/** Preparation stations, dish options and the restaurant's settings. */
@Component({
  selector: 'app-menu-setup',
  imports: [FormsModule],
  styleUrl: './restaurant.css',
  template: `
    <header class="r-head"><h1>إعداد القائمة والمحطات</h1></header>
    <nav class="r-chips" role="tablist">
      <button type="button" role="tab" class="chip" [class.chip--on]="tab() === 'stations'" (click)="tab.set('stations')">محطات التحضير</button>
      <button type="button" role="tab" class="chip" [class.chip--on]="tab() === 'modifiers'" (click)="tab.set('modifiers')">الإضافات والخيارات</button>
      <button type="button" role="tab" class="chip" [class.chip--on]="tab() === 'settings'" (click)="tab.set('settings')">إعدادات المطعم</button>
    </nav>
    @switch (tab()) {
      @case ('stations') {
        <button type="button" class="btn" (click)="seedStations()">إضافة المحطات الأساسية (المطبخ، البار، الحلويات)</button>
        @for (s of stations(); track s.id) {
          <section class="r-panel" data-testid="station">
            <b>{{ s.name }}</b>
            <div class="r-chips">
              @for (c of categories(); track c.id) {
                <button type="button" class="chip" [class.chip--on]="hasCategory(s, c.id)" (click)="toggleCategory(s, c.id)">{{ c.name }}</button>
              }
            </div>
          </section>
        }
        <form class="r-row r-panel" (ngSubmit)="addStation()">
          <input class="k-input" name="station" placeholder="اسم المحطة" [(ngModel)]="stationName" />
          <button type="submit" class="btn btn--primary" [disabled]="busy.isBusy('station')">إضافة محطة</button>
        </form>
      }
      @case ('modifiers') {
        @for (g of groups(); track g.id) {
          <section class="r-panel" data-testid="modifier-group">
            <b>{{ g.name }}</b> <span class="muted">أدنى {{ g.min_select }} · أقصى {{ g.max_select }} @if (g.is_required) { · إلزامي }</span>
            <div class="r-row">
              @for (m of g.modifiers; track m.id) { <span class="tag">{{ m.name }} <small dir="ltr">{{ m.price_delta }}</small> <button type="button" class="btn btn--small" aria-label="حذف" (click)="deleteModifier(m.id)">×</button></span> }
            </div>
            <form class="r-row" (ngSubmit)="addModifier(g)">
              <input class="k-input" name="opt{{ g.id }}" placeholder="اسم الخيار" [(ngModel)]="optionName[g.id]" />
              <input class="k-input" name="price{{ g.id }}" dir="ltr" style="width: 90px" [(ngModel)]="optionPrice[g.id]" placeholder="0.00" />
              <button type="submit" class="btn btn--small">إضافة خيار</button>
            </form>
          </section>
        }
        <form class="r-row r-panel" (ngSubmit)="addGroup()">
          <input class="k-input" name="group" placeholder="اسم المجموعة" [(ngModel)]="groupName" />
          <button type="submit" class="btn btn--primary">إضافة مجموعة</button>
        </form>
      }
      @case ('settings') {
        @if (settings(); as s) {
          <form class="r-panel" (ngSubmit)="saveSettings()">
            <label class="r-row">نسبة الخدمة % <input class="k-input" name="svc" dir="ltr" [(ngModel)]="s.service_charge_percent" /></label>
            <label class="r-row">تنبيه تأخّر البون (دقيقة) <input class="k-input" type="number" name="late" [(ngModel)]="s.late_ticket_warning_minutes" /></label>
            <label class="r-row">تذييل الحساب المبدئي <input class="k-input" name="footer" [(ngModel)]="s.prebill_footer" /></label>
            @for (sw of switches; track sw.key) {
              <label class="r-row"><input type="checkbox" [name]="sw.key" [(ngModel)]="$any(s)[sw.key]" /> {{ sw.label }}</label>
            }
            <button type="submit" class="btn btn--primary" [disabled]="busy.isBusy('settings')">حفظ</button>
          </form>
        }
      }
    }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class MenuSetupComponent {
  private readonly api = inject(RestaurantService);
  private readonly notices = inject(NoticeService);
  private readonly catalog = inject(PosCatalogService);
  protected readonly busy = new BusyActions();
  protected readonly switches = SWITCHES;
  protected readonly tab = signal<Tab>('stations');
  protected readonly stations = signal<Station[]>([]);
  protected readonly groups = signal<ModifierGroup[]>([]);
  protected readonly settings = signal<RestaurantSettings | null>(null);
  protected readonly categories = this.catalog.categories;
  protected stationName = '';
  protected groupName = '';
  protected optionName: Record<string, string> = {};
  protected optionPrice: Record<string, string> = {};

  constructor() {
    void this.catalog.loadCategories();
    void this.load();
  }

  private async load(): Promise<void> {
    const [stations, groups, settings] = await Promise.all([
      this.api.getStations().catch(() => this.stations()), this.api.getModifierGroups().catch(() => this.groups()), this.api.getSettings().catch(() => this.settings()),
    ]);
    this.stations.set(stations);
    this.groups.set(groups);
    this.settings.set(settings ? { ...settings } : null);
  }

  protected hasCategory(s: Station, id: Id): boolean {
    return s.categories.some((c) => String(c) === String(id));
  }

  protected async toggleCategory(s: Station, id: Id): Promise<void> {
    const categories = this.hasCategory(s, id) ? s.categories.filter((c) => String(c) !== String(id)) : [...s.categories, id];
    try {
      const saved = await this.api.updateStation(s.id, { categories });
      this.stations.update((list) => list.map((x) => (x.id === s.id ? saved : x)));
    } catch {
      this.notices.error('تعذّر حفظ المحطة — قد يكون الاسم مكرّراً');
    }
  }

  protected async addStation(): Promise<void> {
    if (!this.stationName.trim()) {
      this.notices.error('اسم المحطة إلزامي');
      return;
    }
    await this.busy.run('station', async () => {
      try {
        await this.api.createStation({ name: this.stationName.trim(), is_active: true, categories: [], sort_order: this.stations().length });
        this.stationName = '';
        await this.load();
      } catch {
        this.notices.error('تعذّر حفظ المحطة — قد يكون الاسم مكرّراً');
      }
    });
  }

  protected async seedStations(): Promise<void> {
    await this.busy.run('seed', async () => {
      try {
        const r = await this.api.seedDefaultStations();
        this.notices.success(r?.message || 'تم تجهيز المحطات الأساسية بنجاح');
        await this.load();
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر تجهيز المحطات'));
      }
    });
  }

  protected async addGroup(): Promise<void> {
    if (!this.groupName.trim()) {
      this.notices.error('اسم المجموعة إلزامي');
      return;
    }
    try {
      await this.api.createModifierGroup({ name: this.groupName.trim(), min_select: 0, max_select: 1, is_required: false, categories: [], products: [], sort_order: this.groups().length });
      this.groupName = '';
      await this.load();
    } catch (e) {
      this.notices.error(serverError(e, 'تعذّر حفظ المجموعة'));
    }
  }

  protected async addModifier(g: ModifierGroup): Promise<void> {
    const name = (this.optionName[g.id] ?? '').trim();
    if (!name) {
      this.notices.error('اسم الخيار إلزامي');
      return;
    }
    try {
      await this.api.createModifier({ group: g.id, name, price_delta: (this.optionPrice[g.id] ?? '').trim() || '0.00', is_default: false });
      this.optionName[g.id] = '';
      this.optionPrice[g.id] = '';
      await this.load();
    } catch (e) {
      this.notices.error(serverError(e, 'تعذّر حفظ الخيار'));
    }
  }

  protected async deleteModifier(id: Id): Promise<void> {
    try {
      await this.api.deleteModifier(id);
      await this.load();
    } catch (e) {
      this.notices.error(serverError(e, 'تعذّر حذف الخيار'));
    }
  }

  protected async saveSettings(): Promise<void> {
    const s = this.settings();
    if (!s) return;
    await this.busy.run('settings', async () => {
      try {
        this.settings.set({ ...(await this.api.saveSettings(s)) });
        this.notices.success('حُفظت إعدادات المطعم');
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر حفظ الإعدادات'));
      }
    });
  }
}
