import { ChangeDetectionStrategy, Component, ElementRef, HostListener, computed, inject, linkedSignal, signal, viewChild } from '@angular/core';
import { NgTemplateOutlet } from '@angular/common';
import { FormsModule } from '@angular/forms';
import { Router } from '@angular/router';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { wallClock } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { FrameDataService } from '../../domain/dashboard/frame-data.service';
import { FrameNavService } from '../frame-nav.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { Icon } from '../../shared/icon/icon';
import { NAV_DOMAINS, NavEntry, navEntries } from '../../domain/navigation/nav-catalogue';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { DENSITY_KEY, greeting, hubLists, noteOpened, readPins, readRecents, searchHub, shownRecents, togglePin } from './hub-rules';

/** The launcher: every screen the user may open, by domain, with a folded search, pins and recents. */
@Component({
  selector: 'app-hub',
  imports: [FormsModule, Icon, NgTemplateOutlet],
  template: `
    <section class="hub" dir="rtl" data-testid="hub" [attr.data-density]="density()">
      <header class="hub__head">
        <div><h1 data-testid="hub-greeting">{{ hello() }}</h1><p class="hub__muted">{{ today() }}</p></div>
        <span class="spacer"></span>
        <button type="button" class="btn btn--small" data-testid="hub-density" (click)="toggleDensity()">{{ density() === 'compact' ? 'عرض مريح' : 'عرض مضغوط' }}</button>
      </header>
      <div class="hub__bar">
        <input #search class="k-input hub__search" data-testid="hub-search" placeholder="ابحث عن شاشة أو إجراء… ( / )" [ngModel]="query()" (ngModelChange)="query.set($event)" (keydown.escape)="query.set('')" />
        <label class="hub__switch"><input type="checkbox" data-testid="hub-actions" [ngModel]="actionsOnly()" (ngModelChange)="actionsOnly.set($event)" /> الإجراءات فقط</label>
      </div>
      <div class="hub__tabs" role="tablist">
        @for (d of domains(); track d.id) { <button type="button" role="tab" [attr.aria-selected]="domain() === d.id" [attr.data-testid]="'hub-domain-' + d.id" (click)="domain.set(d.id)">{{ d.label }}</button> }
      </div>
      @if (!query().trim()) {
        @if (pinned().length) {
          <h2 class="hub__title">المثبّتة</h2>
          <div class="hub__grid" data-testid="hub-pins">@for (e of pinned(); track e.route) { <ng-container *ngTemplateOutlet="tile; context: { $implicit: e }" /> }</div>
        }
        @if (recent().length) {
          <h2 class="hub__title">فُتحت مؤخراً</h2>
          <div class="hub__grid" data-testid="hub-recents">@for (e of recent(); track e.route) { <ng-container *ngTemplateOutlet="tile; context: { $implicit: e }" /> }</div>
        }
      }
      @for (g of groups(); track g.title) {
        <h2 class="hub__title">{{ g.title }}</h2>
        <div class="hub__grid">@for (e of g.items; track e.route) { <ng-container *ngTemplateOutlet="tile; context: { $implicit: e }" /> }</div>
      } @empty { <p class="hub__muted" data-testid="hub-empty">لا نتائج مطابقة.</p> }
      <ng-template #tile let-e>
        <div class="hub__tile" data-testid="hub-item" [attr.data-route]="e.route">
          <button type="button" class="hub__open" (click)="open(e)">{{ e.label }}@if (e.badge) { <small>{{ e.badge }}</small> }</button>
          <button type="button" class="hub__pin" [attr.aria-pressed]="pins().includes(e.route)" [attr.title]="pins().includes(e.route) ? 'إلغاء التثبيت' : 'تثبيت'" data-testid="hub-pin" (click)="pin(e)"><app-icon name="pin" [size]="16" /></button>
        </div>
      </ng-template>
    </section>
  `,
  styles: `
    :host { display: block; }
    .hub { max-width: 1320px; margin: 0 auto; padding: 16px; display: flex; flex-direction: column; gap: 12px; }
    .hub__head { display: flex; align-items: center; gap: 10px; }
    .hub__head h1 { margin: 0; font-size: 22px; }
    .hub__muted { margin: 0; color: var(--k-muted); }
    .spacer { flex: 1; }
    .hub__bar { display: flex; gap: 10px; align-items: center; }
    .hub__search { flex: 1; min-height: 44px; }
    .hub__tabs { display: flex; gap: 4px; border-bottom: 1px solid var(--k-line); flex-wrap: wrap; }
    .hub__tabs button { border: 0; background: none; padding: 8px 14px; font-weight: 700; color: var(--k-muted); cursor: pointer; border-bottom: 3px solid transparent; }
    .hub__tabs button[aria-selected='true'] { color: var(--k-primary-strong); border-bottom-color: var(--k-primary); }
    .hub__title { font-size: 15px; margin: 6px 0 0; }
    .hub__grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(200px, 1fr)); gap: 8px; }
    [data-density='compact'] .hub__grid { grid-template-columns: repeat(auto-fill, minmax(160px, 1fr)); gap: 4px; }
    .hub__tile { display: flex; align-items: stretch; background: var(--k-surface); border: 1px solid var(--k-line); border-radius: 12px; }
    .hub__open { flex: 1; border: 0; background: none; text-align: start; padding: 14px; font-weight: 700; cursor: pointer; display: flex; gap: 6px; align-items: center; }
    [data-density='compact'] .hub__open { padding: 8px; }
    .hub__open small { color: var(--k-muted); font-weight: 400; }
    .hub__pin { border: 0; background: none; opacity: .35; cursor: pointer; padding: 0 10px; }
    .hub__pin[aria-pressed='true'] { opacity: 1; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class HubComponent {
  private readonly nav = inject(FrameNavService);
  private readonly auth = inject(AuthService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly reach = inject(ReachabilityService);
  private readonly router = inject(Router);
  private readonly store = inject(LOCAL_STORE);
  private readonly settings = inject(StoreSettingsService);
  private readonly frame = inject(FrameDataService);
  private readonly searchBox = viewChild<ElementRef<HTMLInputElement>>('search');
  protected readonly query = signal('');
  protected readonly domain = signal('all');
  protected readonly actionsOnly = signal(false);
  /** The signed-in user's own lists: another user signing in sees theirs. */
  private readonly lists = computed(() => hubLists(this.store, this.auth.currentUser()?.id));
  protected readonly pins = linkedSignal(() => readPins(this.store, this.lists()));
  protected readonly recents = linkedSignal(() => readRecents(this.store, this.lists()));
  protected readonly density = signal(this.store.get(DENSITY_KEY) === 'compact' ? 'compact' : 'comfortable');
  private readonly entries = computed(() => {
    this.auth.currentUser();
    return navEntries(this.nav.access);
  });
  private readonly kept = computed(() => this.entries().filter((e) => !this.actionsOnly() || e.action));
  protected readonly domains = computed(() => NAV_DOMAINS.filter((d) => d.id === 'all' || this.kept().some((e) => e.domain === d.id)));
  protected readonly groups = computed(() => {
    const shown = this.domains().some((d) => d.id === this.domain()) ? this.domain() : 'all';
    const found = searchHub(this.kept().filter((e) => shown === 'all' || e.domain === shown), this.query());
    if (this.query().trim()) return found.length ? [{ title: 'نتائج البحث', items: found }] : [];
    const out = new Map<string, NavEntry[]>();
    for (const e of found) out.set(e.groupTitle, [...(out.get(e.groupTitle) ?? []), e]);
    return [...out.entries()].map(([title, items]) => ({ title, items }));
  });
  private readonly byRoute = computed(() => new Map(this.entries().map((e) => [e.route, e])));
  protected readonly pinned = computed(() => this.pins().map((r) => this.byRoute().get(r)).filter((e): e is NavEntry => !!e));
  protected readonly recent = computed(() => shownRecents(this.recents(), this.pins()).map((r) => this.byRoute().get(r)).filter((e): e is NavEntry => !!e));
  private readonly now = Date.now() + (this.reach.clockOffsetMs() ?? 0);
  protected readonly hello = computed(() => {
    const user = this.auth.currentUser();
    const name = user?.full_name || user?.username || '';
    return `${greeting(wallClock(this.now, this.formats.timezone()).hour)}${name ? '، ' + name : ''}`;
  });
  protected readonly today = computed(() => this.formats.formatDate(new Date(this.now).toISOString(), { includeWeekday: true }));

  constructor() {
    // Opening the hub refreshes the shop's settings and today's figures, and asks for nothing else.
    if (!this.reach.isOnline()) return;
    void this.settings.loadSettings();
    if (this.auth.can('dashboard.view')) void this.frame.loadDailyStats(this.now);
  }

  @HostListener('document:keydown', ['$event'])
  protected slash(e: KeyboardEvent): void {
    const t = e.target as HTMLElement | null;
    if (e.key !== '/' || (t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName)))) return;
    e.preventDefault();
    this.searchBox()?.nativeElement.focus();
  }

  protected open(e: NavEntry): void {
    this.recents.set(noteOpened(this.store, this.lists(), e.route));
    void this.router.navigateByUrl(e.route);
  }

  protected pin(e: NavEntry): void {
    this.pins.set(togglePin(this.store, this.lists(), e.route));
  }

  protected toggleDensity(): void {
    const next = this.density() === 'compact' ? 'comfortable' : 'compact';
    this.store.set(DENSITY_KEY, next);
    this.density.set(next);
  }
}
