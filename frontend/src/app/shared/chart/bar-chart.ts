import { ChangeDetectionStrategy, Component, computed, input, output, signal } from '@angular/core';

/** One row of bars: its name in the legend, its colour, a value per label. */
export interface ChartSeries {
  name: string;
  color: string;
  values: readonly number[];
}

/** The height of a bar in percent of the chart's scale: a value's magnitude (a loss draws as tall as a gain), never above the top; a value above zero at least `floor`. */
export function barHeight(value: number, scale: number, floor = 0): number {
  if (!(scale > 0) || !Number.isFinite(value) || value === 0) return 0;
  return Math.max(floor, Math.min(100, Math.round((Math.abs(value) / scale) * 100)));
}

/** Which bars carry an axis label: every one when there are at most `most`, else `most` spread from the first to the last. */
export function axisPositions(count: number, most: number): ReadonlySet<number> {
  if (count <= most || most < 2) return new Set(Array.from({ length: count }, (_, i) => i));
  return new Set(Array.from({ length: most }, (_, i) => Math.round((i * (count - 1)) / (most - 1))));
}

/** The bar a chart describes when none is hovered or clicked: the first of the largest (above zero), else the last. */
export function defaultBar(values: readonly number[]): number {
  const largest = Math.max(0, ...values.map((v) => Math.abs(v)));
  const first = largest > 0 ? values.findIndex((v) => Math.abs(v) === largest) : -1;
  return first >= 0 ? first : values.length - 1;
}

/**
 * Grouped bars per label, scaled to the largest value unless a scale is given, with a legend.
 * With `describe`, the hovered bar (else the clicked one, else the first of the largest, else the last) is written above the plot.
 */
@Component({
  selector: 'kit-bar-chart',
  template: `
    <div class="kc" [attr.data-testid]="testId()">
      @if (describe(); as d) { @if (selected() >= 0) { <p class="kc__readout" data-testid="chart-readout">{{ d(selected()) }}</p> } }
      <div class="kc__plot">
        @if (averageAt() > 0) { <span class="kc__avg" data-testid="chart-average" [style.bottom.%]="averageAt()"><span>{{ averageLabel() }}</span></span> }
        @for (l of labels(); track $index; let i = $index) {
          <div class="kc__col" [attr.data-index]="i" [attr.aria-label]="l" [class.kc__col--on]="describe() && selected() === i" (mouseenter)="hovered.set(i)" (mouseleave)="hovered.set(null)" (click)="clicked.set(i); pick.emit(i)">
            <div class="kc__bars">
              @for (s of series(); track s.name) {
                <span class="kc__bar" [class.kc__bar--soft]="markPeaks() && !peaks().has(i)" [style.background]="s.color" [style.height.%]="height(s.values[i] ?? 0)" [attr.title]="s.name + ': ' + format()(s.values[i] ?? 0)"></span>
              }
            </div>
            <span class="kc__label" data-testid="chart-axis-label">{{ axis().has(i) ? (axisLabels() ?? labels())[i] : '' }}</span>
          </div>
        }
      </div>
      @if (series().length > 1) {
        <div class="kc__legend">
          @for (s of series(); track s.name) { <span class="kc__key"><i [style.background]="s.color"></i>{{ s.name }}</span> }
        </div>
      }
    </div>
  `,
  styles: `
    :host { display: block; min-width: 0; }
    .kc__readout { margin: 0 0 6px; font-size: 13px; font-weight: 600; min-height: 1.4em; }
    .kc__plot { position: relative; display: flex; gap: 6px; align-items: flex-end; height: var(--kc-height, 180px); }
    .kc__col { flex: 1; min-width: 0; display: flex; flex-direction: column; align-items: center; height: 100%; cursor: default; }
    .kc__col--on .kc__bar { outline: 2px solid var(--k-ink, #1f2937); outline-offset: 1px; }
    .kc__bars { flex: 1; width: 100%; display: flex; gap: 3px; align-items: flex-end; justify-content: center; }
    .kc__bar { flex: 0 1 40%; border-radius: 4px 4px 0 0; min-height: 2px; }
    .kc__bar--soft { opacity: 0.5; }
    .kc__avg { position: absolute; inset-inline: 0; border-top: 1px dashed var(--k-muted, #888); font-size: 11px; color: var(--k-muted, #666); pointer-events: none; margin-bottom: 1.3em; }
    .kc__avg span { position: relative; top: -0.75em; background: var(--k-surface, #fff); padding: 0 4px; border-radius: 4px; }
    .kc__label { font-size: 11px; color: var(--k-muted); white-space: nowrap; min-height: 1.3em; }
    .kc__legend { display: flex; gap: 12px; margin-top: 6px; font-size: 12px; } .kc__key { display: inline-flex; gap: 4px; align-items: center; }
    .kc__key i { width: 10px; height: 10px; border-radius: 2px; display: inline-block; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitBarChart {
  readonly labels = input.required<readonly string[]>();
  readonly series = input.required<readonly ChartSeries[]>();
  /** The value at the top; the largest value when not given. */
  readonly scale = input<number | null>(null);
  readonly format = input<(v: number) => string>((v) => String(v));
  readonly testId = input<string | null>(null);
  /** The index of the label whose bars were clicked. */
  readonly pick = output<number>();
  /** Shorter texts for the axis than the labels (a day of the month for a date); the labels when not given. */
  readonly axisLabels = input<readonly string[] | null>(null);
  /** At most this many axis labels, spread from the first bar to the last. */
  readonly maxAxisLabels = input(12);
  /** The least height in percent of a bar above zero, so that a small one still shows against a large one. */
  readonly floor = input(0);
  /** Bars other than the largest drawn lighter. */
  readonly markPeaks = input(false);
  /** A dashed line at this value, with its text. */
  readonly average = input<number | null>(null);
  readonly averageLabel = input('');
  /** The text above the plot for a bar's index. */
  readonly describe = input<((index: number) => string) | null>(null);

  protected readonly hovered = signal<number | null>(null);
  protected readonly clicked = signal<number | null>(null);
  protected readonly axis = computed(() => axisPositions(this.labels().length, this.maxAxisLabels()));
  private readonly first = computed(() => this.series()[0]?.values ?? []);
  private readonly top = computed(() => this.scale() ?? Math.max(0, ...this.series().flatMap((s) => s.values.map((v) => Math.abs(v)))));
  protected readonly peaks = computed(() => {
    const top = this.top();
    return new Set(top > 0 ? this.first().flatMap((v, i) => (Math.abs(v) === top ? [i] : [])) : []);
  });
  protected readonly selected = computed(() => {
    const n = this.labels().length;
    const chosen = this.hovered() ?? this.clicked();
    return chosen !== null && chosen < n ? chosen : Math.min(defaultBar(this.first()), n - 1);
  });
  protected readonly averageAt = computed(() => {
    const a = this.average();
    return a !== null && a > 0 ? barHeight(a, this.top()) : 0;
  });

  protected height(v: number): number {
    return barHeight(v, this.top(), this.floor());
  }
}
