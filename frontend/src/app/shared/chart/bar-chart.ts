import { ChangeDetectionStrategy, Component, computed, input } from '@angular/core';

/** One row of bars: its name in the legend, its colour, a value per label. */
export interface ChartSeries {
  name: string;
  color: string;
  values: readonly number[];
}

/** The height of a bar in percent of the chart's scale: a value's magnitude (a loss draws as tall as a gain), never above the top. */
export function barHeight(value: number, scale: number): number {
  if (!(scale > 0) || !Number.isFinite(value)) return 0;
  return Math.min(100, Math.round((Math.abs(value) / scale) * 100));
}

/** Grouped bars per label, scaled to the largest value unless a scale is given, with a legend. */
@Component({
  selector: 'kit-bar-chart',
  template: `
    <div class="kc" [attr.data-testid]="testId()">
      <div class="kc__plot">
        @for (l of labels(); track $index; let i = $index) {
          <div class="kc__col">
            <div class="kc__bars">
              @for (s of series(); track s.name) {
                <span class="kc__bar" [style.background]="s.color" [style.height.%]="height(s.values[i] ?? 0)" [attr.title]="s.name + ': ' + format()(s.values[i] ?? 0)"></span>
              }
            </div>
            <span class="kc__label">{{ i % labelStep() === 0 ? l : '' }}</span>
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
    .kc__plot { display: flex; gap: 6px; align-items: flex-end; height: var(--kc-height, 180px); }
    .kc__col { flex: 1; min-width: 0; display: flex; flex-direction: column; align-items: center; height: 100%; }
    .kc__bars { flex: 1; width: 100%; display: flex; gap: 3px; align-items: flex-end; justify-content: center; }
    .kc__bar { flex: 0 1 40%; border-radius: 4px 4px 0 0; min-height: 2px; }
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
  /** The least height, in percent, of a bar that is not zero, so that a small value still shows. */
  readonly floor = input(0);
  /** Show every n-th label; by default every label on a short chart and about a dozen on a long one. */
  readonly labelEvery = input<number | null>(null);
  protected readonly labelStep = computed(() => this.labelEvery() ?? Math.max(1, Math.ceil(this.labels().length / 12)));
  private readonly top = computed(() => this.scale() ?? Math.max(0, ...this.series().flatMap((s) => s.values.map((v) => Math.abs(v)))));

  protected height(v: number): number {
    const h = barHeight(v, this.top());
    return v !== 0 && Number.isFinite(v) ? Math.max(h, this.floor()) : h;
  }
}
