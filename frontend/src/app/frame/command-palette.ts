import { ChangeDetectionStrategy, Component, DestroyRef, ElementRef, Injector, computed, inject, output, signal, viewChild, afterNextRender } from '@angular/core';
import { Router } from '@angular/router';
import { CurrencyConfigService } from '../core/regional/currency-config.service';
import { AuthService } from '../core/session/auth.service';
import { StoreSettingsService } from '../core/settings/store-settings.service';
import { foldArabic } from '../core/regional/arabic-fold';
import { DOCUMENT_OPENER, PreviewKind } from './document-opener';
import { FrameNavService } from './frame-nav.service';
import { NavEntry, navEntries } from '../domain/navigation/nav-catalogue';
import type { PaletteHit } from './palette-search.service';

/** One row of the palette: a screen or action of the catalogue, or a live result. */
interface PaletteRow {
  key: string;
  label: string;
  sub: string;
  amount: string | null;
  entry?: NavEntry;
  hit?: PaletteHit;
}

interface Section {
  id: string;
  title: string;
  rows: PaletteRow[];
}

const LIVE_DELAY_MS = 200;
const LIVE_SECTIONS: { kinds: PaletteHit['kind'][]; id: string; title: string }[] = [
  { kinds: ['client'], id: 'clients', title: 'الزبائن' },
  { kinds: ['supplier'], id: 'suppliers', title: 'الموردون' },
  { kinds: ['product'], id: 'products', title: 'الأصناف' },
  { kinds: ['operation', 'journal_entry'], id: 'documents', title: 'العمليات والقيود' },
];

/** The preview of each operation type the log lists (purchases and transfers open their own screens). */
const OPERATION_PREVIEWS: Record<string, PreviewKind> = {
  sale: 'sale', sale_return: 'sale_return', purchase: 'purchase', purchase_return: 'purchase_return', payment: 'client_payment',
  supplier_payment: 'supplier_payment', expense: 'expense',
};

/** The command palette (Control+K): screens and actions of the catalogue, filtered by right and feature, and live results. */
@Component({
  selector: 'app-command-palette',
  host: { '(keydown)': 'onKey($event)' },
  template: `
    <div class="cp__backdrop" (click)="closed.emit()"></div>
    <div class="cp" role="dialog" aria-label="البحث السريع" data-testid="command-palette">
      <input #box class="k-input" type="search" placeholder="ابحث عن شاشة أو إجراء…" data-testid="palette-input" [value]="query()" (input)="setQuery($any($event.target).value)" />
      @for (s of sections(); track s.id) {
        <p class="cp__section">{{ s.title }}</p>
        @for (row of s.rows; track row.key) {
          <button type="button" class="cp__row" [class.is-active]="row === activeRow()" data-testid="palette-row" [attr.data-section]="s.id" (click)="run(row)">
            <span>{{ row.label }}</span>
            @if (row.hit && row.sub) { <small class="muted cp__sub">{{ row.sub }}</small> }
            @if (row.amount !== null) { <small class="cp__amount">{{ row.amount }}</small> } @else { <small class="muted">{{ row.sub }}</small> }
          </button>
        }
      } @empty { <p class="muted cp__none">لا توجد نتائج.</p> }
    </div>
  `,
  styles: `
    .cp__backdrop { position: fixed; inset: 0; z-index: var(--kit-layer-overlay); background: rgb(16 24 20 / 45%); }
    .cp { position: fixed; z-index: calc(var(--kit-layer-overlay) + 1); top: 12vh; left: 50%; transform: translateX(-50%); width: min(560px, 94vw); max-height: 70vh; overflow-y: auto; padding: 14px;
      border-radius: 16px; background: var(--k-surface); color: var(--k-ink); box-shadow: 0 24px 60px rgb(0 0 0 / 30%); }
    .cp__section { margin: 12px 4px 4px; font-size: 12px; font-weight: 800; color: var(--k-muted); }
    .cp__row { width: 100%; display: flex; justify-content: space-between; gap: 10px; padding: 8px 10px; border: 0; border-radius: 10px; background: none; color: var(--k-ink); font-size: 14px; cursor: pointer; text-align: start; }
    .cp__row.is-active, .cp__row:hover { background: var(--k-primary-soft); }
    .cp__none { padding: 12px; }
    .cp__amount { font-weight: 700; color: var(--k-primary-strong); white-space: nowrap; }
    .cp__row > span { flex: 1; }
    .cp__sub { overflow: hidden; text-overflow: ellipsis; white-space: nowrap; max-width: 45%; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CommandPalette {
  private readonly nav = inject(FrameNavService);
  private readonly router = inject(Router);
  private readonly injector = inject(Injector);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly regional = inject(CurrencyConfigService);
  private readonly documents = inject(DOCUMENT_OPENER);
  private readonly hits = signal<PaletteHit[]>([]);
  private liveTimer: ReturnType<typeof setTimeout> | null = null;
  private liveText = '';
  private liveRun = 0;
  private readonly box = viewChild<ElementRef<HTMLInputElement>>('box');
  readonly closed = output<void>();

  protected readonly query = signal('');
  private readonly active = signal(0);
  private readonly entries = computed(() => navEntries(this.nav.access));
  protected readonly sections = computed<Section[]>(() => {
    const q = foldArabic(this.query());
    const all = this.entries();
    const navRow = (e: NavEntry): PaletteRow => ({ key: 'nav:' + e.route, label: e.label, sub: e.groupTitle, amount: null, entry: e });
    if (!q) {
      return [
        { id: 'actions', title: 'إجراءات سريعة', rows: all.filter((e) => e.action).slice(0, 6).map(navRow) },
        { id: 'screens', title: 'الشاشات', rows: all.filter((e) => !e.action).slice(0, 5).map(navRow) },
      ].filter((s) => s.rows.length);
    }
    const found = all.filter((e) => foldArabic(`${e.label} ${e.keywords ?? ''} ${e.groupTitle}`).includes(q)).slice(0, 8);
    const live = this.hits();
    return [
      { id: 'actions', title: 'إجراءات سريعة', rows: found.filter((e) => e.action).map(navRow) },
      { id: 'screens', title: 'الشاشات', rows: found.filter((e) => !e.action).map(navRow) },
      ...LIVE_SECTIONS.map(({ kinds, id, title }) => ({
        id, title,
        rows: live.filter((h) => kinds.includes(h.kind))
          .map((h) => ({ key: `${h.kind}:${h.id}`, label: h.label, sub: h.sub ?? '', amount: this.regional.format(h.amount), hit: h })),
      })),
    ].filter((s) => s.rows.length);
  });
  private readonly rows = computed(() => this.sections().flatMap((s) => s.rows));
  protected readonly activeRow = computed(() => this.rows()[this.active()] ?? null);

  constructor() {
    inject(DestroyRef).onDestroy(() => {
      if (this.liveTimer !== null) clearTimeout(this.liveTimer);
      this.liveRun++;
    });
    afterNextRender(() => {
      const el = this.box()?.nativeElement;
      el?.focus();
      el?.select();
    });
  }

  protected setQuery(q: string): void {
    this.query.set(q);
    this.active.set(0);
    if (this.liveTimer !== null) clearTimeout(this.liveTimer);
    const text = q.trim();
    if (text.length < 2) {
      this.liveText = '';
      this.liveRun++;
      this.hits.set([]);
      return;
    }
    this.liveTimer = setTimeout(() => {
      this.liveTimer = null;
      if (text === this.liveText) return;
      this.liveText = text;
      const run = ++this.liveRun;
      void this.liveSearch(text).then((hits) => { if (run === this.liveRun) this.hits.set(hits); });
    }, LIVE_DELAY_MS);
  }

  protected onKey(event: KeyboardEvent): void {
    const n = this.rows().length;
    if (event.key === 'Escape') this.closed.emit();
    else if (event.key === 'ArrowDown' && n) this.active.set((this.active() + 1) % n);
    else if (event.key === 'ArrowUp' && n) this.active.set((this.active() - 1 + n) % n);
    else if (event.key === 'Enter' && this.activeRow()) this.run(this.activeRow()!);
    else return;
    event.preventDefault();
  }

  protected run(row: PaletteRow): void {
    this.closed.emit();
    if (row.entry) {
      void this.router.navigateByUrl(row.entry.route);
      return;
    }
    const hit = row.hit!;
    const preview = hit.kind === 'journal_entry' ? 'journal_entry' : hit.kind === 'operation' ? this.operationPreview(hit) : null;
    if (preview && this.documents) this.documents.open(preview, hit.id);
    else void this.router.navigateByUrl(this.hitRoute(hit));
  }

  /** The preview a document opens in, or none when it has its own screen. */
  private operationPreview(hit: PaletteHit): PreviewKind | null {
    if (hit.type === 'transfer') return null;
    if (hit.type === 'purchase' && this.auth.can(['purchases.view', 'suppliers.view'])) return null;
    return OPERATION_PREVIEWS[hit.type ?? ''] ?? null;
  }

  /** The live search and the catalogue behind it load with the first query, not with the frame. */
  private async liveSearch(text: string): Promise<PaletteHit[]> {
    try {
      const { PaletteSearchService } = await import('./palette-search.service');
      return await this.injector.get(PaletteSearchService).search(text);
    } catch {
      return [];
    }
  }

  /** Where a live result leads: its statement or stock card when the user may see it, else its list searched by name. */
  private hitRoute(hit: PaletteHit): string {
    const id = encodeURIComponent(hit.id);
    const byName = (list: string) => `${list}?q=${encodeURIComponent(hit.label)}`;
    if (hit.kind === 'client') return this.auth.can('clients.view') ? `/clients-page/${id}/statement` : byName('/clients-page');
    if (hit.kind === 'supplier') return this.auth.can('suppliers.view') ? `/suppliers/${id}/statement` : byName('/suppliers');
    if (hit.kind === 'journal_entry') return `/accounting/entries?search=${encodeURIComponent(hit.number ?? '')}`;
    if (hit.kind === 'operation') {
      if (hit.type === 'transfer') return '/funds?tab=transfers';
      if (hit.type === 'purchase' && this.auth.can(['purchases.view', 'suppliers.view'])) return `/purchases/${id}`;
      // Until the frame previews documents: the document's row in the log.
      return `/operations?search=${encodeURIComponent(hit.number || hit.id)}`;
    }
    if (this.settings.settings().enableInventory && this.auth.can(['inventory.view', 'products.view'])) return `/inventory/stock/${id}`;
    return this.auth.can('products.edit') ? `/products/${id}/edit` : byName('/products');
  }
}
