import { ChangeDetectionStrategy, Component, computed, input, linkedSignal, output } from '@angular/core';
import { WeekStart } from '../../core/regional/country-table';
import { toArabicIndicDigits } from '../../core/regional/amount-format';
import { GREGORIAN_MONTHS, WEEKDAYS } from '../../core/regional/date-format';
import { NumeralSystem } from '../../core/regional/regional-settings';

const FIRST_WEEKDAY: Record<WeekStart, number> = { sunday: 0, monday: 1, saturday: 6 };
const pad = (n: number, w = 2) => String(n).padStart(w, '0');
const iso = (y: number, m: number, d: number) => `${pad(y, 4)}-${pad(m)}-${pad(d)}`;

interface Month {
  year: number;
  /** 1-12. */
  month: number;
}

/**
 * One Gregorian month to pick a day from: the week begins on the shop's
 * first weekday, days outside `min`..`max` cannot be picked, today and the
 * chosen day are marked. Dates come and go as "YYYY-MM-DD".
 */
@Component({
  selector: 'kit-date-calendar',
  template: `
    <!-- The month runs right to left: the earlier month is on the right, its arrow pointing outwards. -->
    <div class="kcal" role="group" aria-label="التقويم">
      <div class="kcal__head">
        <button type="button" class="kcal__step" data-testid="calendar-previous" aria-label="الشهر السابق" (click)="step(-1)">
          <svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true"><path d="M9 6l6 6-6 6" /></svg>
        </button>
        <span class="kcal__title" data-testid="calendar-title">{{ title() }}</span>
        <button type="button" class="kcal__step" data-testid="calendar-next" aria-label="الشهر التالي" (click)="step(1)">
          <svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true"><path d="M15 6l-6 6 6 6" /></svg>
        </button>
      </div>
      <div class="kcal__grid">
        @for (w of weekdays(); track w) { <span class="kcal__weekday">{{ w }}</span> }
        @for (c of cells(); track $index) {
          @if (c) {
            <button type="button" class="kcal__day" [class.kcal__day--today]="c.iso === today()" [attr.aria-pressed]="c.iso === value()"
              [attr.data-day]="c.iso" [disabled]="c.off" (click)="picked.emit(c.iso)">{{ c.label }}</button>
          } @else {
            <span></span>
          }
        }
      </div>
      <button type="button" class="kcal__today btn btn--small" data-testid="calendar-today" [disabled]="todayOff()" (click)="picked.emit(today())">اليوم</button>
    </div>
  `,
  styles: `
    .kcal { display: flex; flex-direction: column; gap: 8px; padding: 8px; width: 276px; }
    .kcal__head { display: flex; align-items: center; justify-content: space-between; }
    .kcal__title { font-weight: 800; }
    .kcal__step { width: 34px; height: 34px; border: 1px solid var(--k-line); border-radius: 8px; background: var(--k-surface); color: var(--k-ink);
      display: grid; place-items: center; cursor: pointer; }
    .kcal__step svg { fill: none; stroke: currentColor; stroke-width: 2.2; stroke-linecap: round; stroke-linejoin: round; }
    .kcal__grid { display: grid; grid-template-columns: repeat(7, 1fr); gap: 2px; }
    .kcal__weekday { font-size: 11px; color: var(--k-muted); text-align: center; padding: 2px 0; white-space: nowrap; overflow: hidden; }
    .kcal__day { height: 34px; border: 1px solid transparent; border-radius: 8px; background: transparent; color: var(--k-ink); cursor: pointer;
      font-variant-numeric: tabular-nums; }
    .kcal__day:hover:not(:disabled) { background: var(--k-primary-soft); }
    .kcal__day:disabled { color: var(--k-muted); opacity: .45; cursor: default; }
    .kcal__day--today { border-color: var(--k-primary); font-weight: 800; }
    .kcal__day[aria-pressed='true'] { background: var(--k-primary); color: var(--k-on-primary); }
    .kcal__today { align-self: flex-start; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitDateCalendar {
  /** The chosen day, or '' for none. */
  readonly value = input('');
  readonly today = input.required<string>();
  readonly min = input('');
  readonly max = input('');
  readonly weekStart = input<WeekStart>('saturday');
  readonly numerals = input<NumeralSystem>('western');
  readonly picked = output<string>();

  /** The month shown: the chosen day's, else today's. */
  protected readonly shown = linkedSignal<Month>(() => {
    const [y, m] = (this.value() || this.today()).split('-').map(Number);
    return { year: y, month: m };
  });

  protected readonly title = computed(() => this.digits(`${GREGORIAN_MONTHS[this.shown().month - 1]} ${this.shown().year}`));

  protected readonly weekdays = computed(() => {
    const first = FIRST_WEEKDAY[this.weekStart()];
    // The names without their article fit a day's column.
    return Array.from({ length: 7 }, (_, i) => WEEKDAYS[(first + i) % 7].replace(/^ال/, ''));
  });

  /** Blank cells before the first day, then one cell per day of the month. */
  protected readonly cells = computed(() => {
    const { year, month } = this.shown();
    const lead = (new Date(Date.UTC(year, month - 1, 1)).getUTCDay() - FIRST_WEEKDAY[this.weekStart()] + 7) % 7;
    const days = new Date(Date.UTC(year, month, 0)).getUTCDate();
    const cells: ({ iso: string; label: string; off: boolean } | null)[] = Array.from({ length: lead }, () => null);
    for (let d = 1; d <= days; d++) {
      const day = iso(year, month, d);
      cells.push({ iso: day, label: this.digits(String(d)), off: this.outside(day) });
    }
    return cells;
  });

  protected readonly todayOff = computed(() => this.outside(this.today()));

  protected step(by: number): void {
    this.shown.update(({ year, month }) => {
      const m = month + by;
      return m < 1 ? { year: year - 1, month: 12 } : m > 12 ? { year: year + 1, month: 1 } : { year, month: m };
    });
  }

  private outside(day: string): boolean {
    return (!!this.min() && day < this.min()) || (!!this.max() && day > this.max());
  }

  private digits(text: string): string {
    return this.numerals() === 'arabic_indic' ? toArabicIndicDigits(text) : text;
  }
}
