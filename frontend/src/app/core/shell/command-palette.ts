import { ChangeDetectionStrategy, Component, ElementRef, computed, inject, output, signal, viewChild, afterNextRender } from '@angular/core';
import { Router } from '@angular/router';
import { foldArabic } from './arabic-fold';
import { FrameNavService } from './frame-nav.service';
import { NavEntry, navEntries } from './nav-catalogue';

interface Section {
  id: string;
  title: string;
  rows: NavEntry[];
}

/** The command palette (Control+K): screens and actions of the catalogue, filtered by right and feature. */
@Component({
  selector: 'app-command-palette',
  host: { '(keydown)': 'onKey($event)' },
  template: `
    <div class="cp__backdrop" (click)="closed.emit()"></div>
    <div class="cp" role="dialog" aria-label="البحث السريع" data-testid="command-palette">
      <input #box class="k-input" type="search" placeholder="ابحث عن شاشة أو إجراء…" data-testid="palette-input" [value]="query()" (input)="setQuery($any($event.target).value)" />
      @for (s of sections(); track s.id) {
        <p class="cp__section">{{ s.title }}</p>
        @for (row of s.rows; track row.route) {
          <button type="button" class="cp__row" [class.is-active]="row === activeRow()" data-testid="palette-row" (click)="run(row)">
            <span>{{ row.label }}</span><small class="muted">{{ row.groupTitle }}</small>
          </button>
        }
      } @empty { <p class="muted cp__none">لا توجد نتائج.</p> }
    </div>
  `,
  styles: `
    .cp__backdrop { position: fixed; inset: 0; z-index: 1100; background: rgb(16 24 20 / 45%); }
    .cp { position: fixed; z-index: 1101; top: 12vh; left: 50%; transform: translateX(-50%); width: min(560px, 94vw); max-height: 70vh; overflow-y: auto; padding: 14px;
      border-radius: 16px; background: var(--k-surface); color: var(--k-ink); box-shadow: 0 24px 60px rgb(0 0 0 / 30%); }
    .cp__section { margin: 12px 4px 4px; font-size: 12px; font-weight: 800; color: var(--k-muted); }
    .cp__row { width: 100%; display: flex; justify-content: space-between; gap: 10px; padding: 8px 10px; border: 0; border-radius: 10px; background: none; color: var(--k-ink); font-size: 14px; cursor: pointer; text-align: start; }
    .cp__row.is-active, .cp__row:hover { background: var(--k-primary-soft); }
    .cp__none { padding: 12px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CommandPalette {
  private readonly nav = inject(FrameNavService);
  private readonly router = inject(Router);
  private readonly box = viewChild<ElementRef<HTMLInputElement>>('box');
  readonly closed = output<void>();

  protected readonly query = signal('');
  private readonly active = signal(0);
  private readonly entries = computed(() => navEntries(this.nav.access));
  protected readonly sections = computed<Section[]>(() => {
    const q = foldArabic(this.query());
    const all = this.entries();
    if (!q) {
      return [
        { id: 'actions', title: 'إجراءات سريعة', rows: all.filter((e) => e.action).slice(0, 6) },
        { id: 'screens', title: 'الشاشات', rows: all.filter((e) => !e.action).slice(0, 5) },
      ].filter((s) => s.rows.length);
    }
    const hits = all.filter((e) => foldArabic(`${e.label} ${e.keywords ?? ''} ${e.groupTitle}`).includes(q)).slice(0, 8);
    return [
      { id: 'actions', title: 'إجراءات سريعة', rows: hits.filter((e) => e.action) },
      { id: 'screens', title: 'الشاشات', rows: hits.filter((e) => !e.action) },
    ].filter((s) => s.rows.length);
  });
  private readonly rows = computed(() => this.sections().flatMap((s) => s.rows));
  protected readonly activeRow = computed(() => this.rows()[this.active()] ?? null);

  constructor() {
    afterNextRender(() => {
      const el = this.box()?.nativeElement;
      el?.focus();
      el?.select();
    });
  }

  protected setQuery(q: string): void {
    this.query.set(q);
    this.active.set(0);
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

  protected run(row: NavEntry): void {
    this.closed.emit();
    void this.router.navigateByUrl(row.route);
  }
}
