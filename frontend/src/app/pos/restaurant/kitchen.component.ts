import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { BusyActions, LoadSequence } from '../../shared';
import { isLate, serverError, waitingMinutes } from './restaurant-rules';
import { RestaurantPrinting } from './restaurant-printing';
import { RestaurantService } from './restaurant.service';
import { Id, KitchenStats, KitchenTicket, Station, TicketStatus } from './restaurant-types';
import { correctedClock, onChanges } from './screen-clock';

const COLUMNS: { status: TicketStatus; title: string; action: string; step: 'start' | 'ready' | 'served' }[] = [
  { status: 'new', title: 'جديد', action: 'ابدأ التحضير', step: 'start' },
  { status: 'preparing', title: 'قيد التحضير', action: 'جاهز', step: 'ready' },
  { status: 'ready', title: 'جاهز للتسليم', action: 'سُلّم', step: 'served' },
];

/** The kitchen's tickets by state, per station, with their waiting time. */
@Component({
  selector: 'app-kitchen-display',
  styleUrl: './restaurant.css',
  template: `
    <header class="r-head">
      <h1>شاشة المطبخ</h1>
      <span data-testid="kitchen-counts">{{ header() }}</span>
    </header>
    @if (!online()) { <p class="r-banner" role="status">لا اتصال — البونات الجديدة لن تصل حتى يعود الاتصال.</p> }
    @if (alert()) { <p class="k-alert k-alert--warning" role="alert" data-testid="kitchen-alert">وصل بونٌ جديد</p> }
    <nav class="r-chips">
      <button type="button" class="chip" [class.chip--on]="station() === null" (click)="station.set(null)">كل المحطات</button>
      @for (s of stations(); track s.id) {
        <button type="button" class="chip" [class.chip--on]="station() === s.id" (click)="station.set(s.id)">{{ s.name }}</button>
      }
    </nav>
    <div class="k-cols">
      @for (c of columns; track c.status) {
        <section class="k-col" [attr.data-testid]="'kitchen-col-' + c.status">
          <h2>{{ c.title }} <small class="muted">({{ inColumn(c.status).length }})</small></h2>
          @for (t of inColumn(c.status); track t.id) {
            <article class="r-panel k-ticket" [class.k-ticket--late]="late(t)" data-testid="kitchen-ticket" [attr.data-table]="t.table_label">
              <div class="r-row"><b class="k-table">{{ t.table_label }}</b> <span>{{ t.station_name }}</span> <span>جولة {{ t.round_number }}</span>
                <span class="muted">{{ t.waiter_name }}</span> <span class="r-badge" [class.r-badge--ready]="!late(t)">{{ minutes(t) }} د</span></div>
              <ul class="r-items">
                @for (i of t.items; track $index) {
                  <li><b>{{ i.quantity }} × {{ i.product_name }}</b>
                    @if (i.modifiers.length) { <div class="r-item__mods">+ {{ i.modifiers.join(' · ') }}</div> }
                    @if (i.note) { <div class="r-item__mods">※ {{ i.note }}</div> }
                  </li>
                }
              </ul>
              <div class="r-row">
                <button type="button" class="btn btn--primary" data-testid="ticket-move" [disabled]="!online() || busy.isBusy('t' + t.id)" (click)="move(t, c.step)">{{ c.action }}</button>
                <button type="button" class="btn btn--small" (click)="reprint(t)">إعادة طباعة</button>
              </div>
            </article>
          }
        </section>
      }
    </div>
  `,
  styles: `
    .k-cols { display: grid; grid-template-columns: repeat(3, minmax(0, 1fr)); gap: 12px; }
    .k-col h2 { font-size: 18px; }
    .k-table { font-size: 22px; }
    .k-ticket--late { border-color: #dc2626; box-shadow: 0 0 0 2px #dc2626 inset; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitchenDisplayComponent {
  private readonly api = inject(RestaurantService);
  private readonly notices = inject(NoticeService);
  private readonly sounds = inject(SoundService);
  private readonly printing = inject(RestaurantPrinting);
  protected readonly online = inject(ReachabilityService).isOnline;
  protected readonly busy = new BusyActions();
  protected readonly columns = COLUMNS;
  private readonly loads = new LoadSequence();
  private readonly now = correctedClock(60_000);
  private loaded = false;

  protected readonly stations = signal<Station[]>([]);
  protected readonly tickets = signal<KitchenTicket[]>([]);
  protected readonly stats = signal<KitchenStats | null>(null);
  protected readonly station = signal<Id | null>(null);
  protected readonly alert = signal(false);

  private readonly lateAfter = computed(() => this.stats()?.late_after_minutes ?? 15);
  private readonly shown = computed(() => {
    const s = this.station();
    return this.tickets().filter((t) => s === null || String(t.station) === String(s));
  });
  protected readonly header = computed(() => {
    const list = this.shown();
    const n = (st: TicketStatus) => list.filter((t) => t.status === st).length;
    const late = list.filter((t) => isLate(t, this.now(), this.lateAfter())).length;
    return `${n('new')} جديد · ${n('preparing')} قيد التحضير · ${n('ready')} جاهز` + (late ? ` · ${late} متأخّر` : '');
  });

  constructor() {
    void this.api.getStations().then((s) => this.stations.set(s), () => undefined);
    void this.load();
    onChanges(this.api.changes$, () => void this.load());
  }

  private async load(): Promise<void> {
    const ticket = this.loads.begin();
    try {
      const [tickets, stats] = await Promise.all([this.api.getTickets(['new', 'preparing', 'ready']), this.api.getTicketStats()]);
      if (!this.loads.isCurrent(ticket)) return;
      const before = this.tickets().filter((t) => t.status === 'new').length;
      const after = tickets.filter((t) => t.status === 'new').length;
      this.tickets.set(tickets);
      this.stats.set(stats);
      // The first read is the kitchen's starting point; only more new tickets later sound.
      if (this.loaded && after > before) {
        this.sounds.play('alert');
        this.alert.set(true);
        setTimeout(() => this.alert.set(false), 8000);
      }
      this.loaded = true;
    } catch {
      /* the tickets shown stay */
    }
  }

  protected inColumn(status: TicketStatus): KitchenTicket[] {
    return this.shown().filter((t) => t.status === status);
  }

  protected minutes(t: KitchenTicket): number {
    return waitingMinutes(t.sent_at, this.now());
  }

  protected late(t: KitchenTicket): boolean {
    return isLate(t, this.now(), this.lateAfter());
  }

  protected async move(t: KitchenTicket, step: 'start' | 'ready' | 'served'): Promise<void> {
    await this.busy.run('t' + t.id, async () => {
      try {
        const moved = await this.api.moveTicket(t.id, step);
        this.tickets.update((list) => list.map((x) => (x.id === t.id ? moved : x)).filter((x) => x.status !== 'served'));
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر تحديث البون'));
      }
    });
  }

  protected async reprint(t: KitchenTicket): Promise<void> {
    await this.printing.ticket(t);
    void this.api.moveTicket(t.id, 'reprint').catch(() => undefined);
  }
}
