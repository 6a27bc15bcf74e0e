import { ChangeDetectionStrategy, Component, DestroyRef, ElementRef, booleanAttribute, computed, effect, inject, input, model, signal, untracked, viewChild } from '@angular/core';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { formatCalendarDate, readTypedDate } from '../../core/regional/date-format';
import { KitFormScope } from '../form/form-validity';
import { KitPopover } from '../overlay/popover';
import { KitDateCalendar } from './date-calendar';

/**
 * A date field in the shop's date format and digits. The user types the date
 * (in Western or Arabic-Indic digits, day first or year first) or picks it
 * from a month calendar; `value` is the calendar date as "YYYY-MM-DD", or ''
 * for an empty field, and follows every text that reads. A text that does
 * not read leaves the value alone, says so once the user leaves the field,
 * and holds back the save of the form it sits in (`KitFormScope`).
 */
@Component({
  selector: 'kit-date-input',
  imports: [KitPopover, KitDateCalendar],
  template: `
    <div #anchor class="kit-date" [class.kit-date--compact]="compact()">
      <input #field class="k-input kit-date__text" type="text" dir="ltr" autocomplete="off" spellcheck="false"
        [attr.data-testid]="testId()" [attr.id]="fieldId()" [attr.aria-label]="ariaLabel()" [attr.aria-invalid]="shownError() !== null"
        [placeholder]="placeholder() ?? pattern()" [disabled]="disabled()" [value]="shown()"
        (input)="onInput($any($event.target).value)" (blur)="settle()" (keydown.enter)="settle()" (keydown.alt.arrowdown)="open.set(true)" />
      <button type="button" class="kit-date__open" aria-label="اختيار التاريخ من التقويم" aria-haspopup="dialog" [attr.aria-expanded]="open()"
        [attr.data-testid]="testId() ? testId() + '-open' : null" [disabled]="disabled()" (click)="open.set(!open())">
        <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round">
          <rect x="3" y="5" width="18" height="16" rx="2" /><path d="M3 10h18M8 3v4M16 3v4" />
        </svg>
      </button>
    </div>
    @if (shownError(); as e) {
      <span class="kit-date__error" role="alert" [attr.data-testid]="testId() ? testId() + '-error' : null">{{ e }}</span>
    }
    <kit-popover [anchor]="anchorRef()" [(open)]="open" [matchWidth]="false" [testId]="testId() ? testId() + '-calendar' : null">
      @if (open()) {
        <kit-date-calendar [value]="value()" [today]="today()" [min]="min() ?? ''" [max]="max() ?? ''"
          [weekStart]="regional().week_start_day" [numerals]="regional().numeral_system" (picked)="pick($event)" />
      }
    </kit-popover>
  `,
  styles: `
    :host { display: flex; flex-direction: column; gap: 4px; min-width: 0; }
    .kit-date { position: relative; display: flex; align-items: center; }
    .kit-date__text { font-variant-numeric: tabular-nums; padding-inline-start: 40px; }
    .kit-date--compact .kit-date__text { min-height: 34px; padding-inline-end: 8px; }
    .kit-date__text[aria-invalid='true'] { border-color: var(--k-danger); }
    .kit-date__open { position: absolute; inset-inline-start: 4px; display: grid; place-items: center; width: 32px; height: 32px;
      border: 0; border-radius: 8px; background: transparent; color: var(--k-muted); cursor: pointer; }
    .kit-date__open:hover:not(:disabled) { color: var(--k-primary-strong); background: var(--k-primary-soft); }
    .kit-date__error { color: var(--k-danger); font-size: 13px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitDateInput {
  /** The calendar date ("YYYY-MM-DD"), or '' for an empty field. */
  readonly value = model('');
  /** The hint inside an empty field; the shop's date format when not given. */
  readonly placeholder = input<string | null>(null);
  readonly disabled = input(false, { transform: booleanAttribute });
  readonly testId = input<string | null>(null);
  readonly fieldId = input<string | null>(null);
  readonly ariaLabel = input<string | null>(null);
  /** The first and last day the calendar offers ("YYYY-MM-DD"). */
  readonly min = input<string | null>('');
  readonly max = input<string | null>('');
  /** A smaller field, for a table's cells. */
  readonly compact = input(false, { transform: booleanAttribute });

  private readonly config = inject(CurrencyConfigService);
  private readonly scope = inject(KitFormScope, { optional: true });
  private readonly field = viewChild.required<ElementRef<HTMLInputElement>>('field');
  protected readonly anchorRef = viewChild.required<ElementRef<HTMLElement>>('anchor');
  protected readonly regional = this.config.regional;
  protected readonly open = signal(false);
  protected readonly pattern = computed(() => this.regional().date_format);
  /** The text as typed while the user types; null while the field shows its value. */
  private readonly typed = signal<string | null>(null);
  /** The reason is shown from the moment the user leaves the field (or a save asks) until the text reads. */
  private readonly told = signal(false);
  /** The value this field itself last wrote, so that its own echo does not drop the text being typed. */
  private own: string | undefined;

  protected readonly shown = computed(() => this.typed() ?? formatCalendarDate(this.value(), this.regional()));
  /** Why the text does not read, or null while it reads (an empty field reads). */
  readonly reason = computed(() => {
    const t = this.typed();
    return t === null || readTypedDate(t) !== null ? null : `تاريخ غير صالح: ${JSON.stringify(t)}، اكتبه بالصيغة ${this.pattern()}`;
  });
  protected readonly shownError = computed(() => (this.told() ? this.reason() : null));

  constructor() {
    const leave = this.scope?.join({ error: computed(() => (this.disabled() ? null : this.reason())), reveal: () => this.reveal() });
    if (leave) inject(DestroyRef).onDestroy(leave);
    effect(() => {
      const v = this.value();
      if (v === untracked(() => this.own)) return;
      this.own = undefined;
      untracked(() => {
        this.typed.set(null);
        this.told.set(false);
      });
    });
  }

  protected today(): string {
    return this.config.todayIso();
  }

  protected onInput(text: string): void {
    this.typed.set(text);
    const day = readTypedDate(text);
    if (day === null) return;
    this.told.set(false);
    this.write(day);
  }

  /** Leaving the field (or Enter): a text that reads is shown in the shop's form, one that does not says why. */
  protected settle(): void {
    if (this.reason() !== null) return this.told.set(true);
    this.typed.set(null);
  }

  protected pick(day: string): void {
    this.write(day);
    this.typed.set(null);
    this.told.set(false);
    this.open.set(false);
    this.field().nativeElement.focus();
  }

  private write(day: string): void {
    this.own = day;
    this.value.set(day);
  }

  /** Brings the field and its reason into view, the text selected for retyping. */
  private reveal(): void {
    this.told.set(true);
    const el = this.field().nativeElement;
    el.scrollIntoView?.({ block: 'center' });
    el.focus();
    el.select();
  }
}
