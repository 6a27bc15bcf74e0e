import { ChangeDetectionStrategy, Component, computed, input, output } from '@angular/core';

/** One slice: its label, its value and its colour. */
export interface DonutPart {
  label: string;
  value: number;
  color: string;
}

/** A slice drawn on the ring: its share in percent and where it starts, both of the whole circle. */
export interface DonutArc {
  index: number;
  percent: number;
  offset: number;
}

/**
 * The ring's slices by magnitude (a negative part draws as large as a
 * positive one, so a credit balance still shows), parts without value left
 * out; shares of 0 to 100 that start where the previous one ended.
 */
export function donutArcs(values: readonly number[]): DonutArc[] {
  const sizes = values.map((v) => (Number.isFinite(v) ? Math.abs(v) : 0));
  const total = sizes.reduce((t, v) => t + v, 0);
  if (!(total > 0)) return [];
  const arcs: DonutArc[] = [];
  let offset = 0;
  sizes.forEach((size, index) => {
    if (size === 0) return;
    const percent = (size / total) * 100;
    arcs.push({ index, percent, offset });
    offset += percent;
  });
  return arcs;
}

// The ring's circumference is 100 user units, so a share in percent is its dash length.
const RADIUS = 100 / (2 * Math.PI);

/** Parts of a whole as a ring with a legend; a slice or its legend entry can be picked. */
@Component({
  selector: 'kit-donut-chart',
  template: `
    <div class="kd" [attr.data-testid]="testId()">
      <svg class="kd__ring" viewBox="0 0 42 42" role="img" [attr.aria-label]="caption()">
        <circle class="kd__hole" cx="21" cy="21" [attr.r]="radius" />
        @for (a of arcs(); track a.index) {
          <circle class="kd__slice" cx="21" cy="21" [attr.r]="radius" [attr.stroke]="parts()[a.index].color"
            [attr.stroke-dasharray]="a.percent + ' ' + (100 - a.percent)" [attr.stroke-dashoffset]="25 - a.offset"
            [attr.data-index]="a.index" (click)="pick.emit(a.index)">
            <title>{{ parts()[a.index].label }}: {{ format()(parts()[a.index].value) }}</title>
          </circle>
        }
        @if (center()) { <text x="21" y="22.5" text-anchor="middle" class="kd__center">{{ center() }}</text> }
      </svg>
      <ul class="kd__legend">
        @for (p of parts(); track $index; let i = $index) {
          <li><button type="button" class="kd__key" [attr.data-index]="i" (click)="pick.emit(i)">
            <i [style.background]="p.color"></i><span class="kd__label">{{ p.label }}</span><b>{{ format()(p.value) }}</b>
          </button></li>
        }
        @if (!arcs().length) { <li class="kd__none">لا بيانات بعد.</li> }
      </ul>
    </div>
  `,
  styles: `
    :host { display: block; min-width: 0; }
    .kd { display: flex; gap: 12px; align-items: center; flex-wrap: wrap; }
    .kd__ring { width: var(--kd-size, 150px); height: var(--kd-size, 150px); flex: none; }
    .kd__hole { fill: none; stroke: var(--k-border, #e5e7eb); stroke-width: 6; }
    .kd__slice { fill: none; stroke-width: 6; cursor: pointer; }
    .kd__slice:hover { stroke-width: 7.5; }
    .kd__center { font-size: 4px; font-weight: 700; fill: currentColor; }
    .kd__legend { list-style: none; margin: 0; padding: 0; display: flex; flex-direction: column; gap: 4px; flex: 1; min-width: 150px; }
    .kd__key { display: flex; gap: 6px; align-items: center; width: 100%; border: 0; background: none; padding: 2px 4px; border-radius: 6px;
      cursor: pointer; font: inherit; font-size: 13px; text-align: start; color: inherit; }
    .kd__key:hover { background: var(--k-primary-soft, #ecfdf5); }
    .kd__key i { width: 10px; height: 10px; border-radius: 2px; flex: none; }
    .kd__label { flex: 1; min-width: 0; }
    .kd__none { color: var(--k-muted); font-size: 13px; }
    .kd__key b { direction: ltr; font-variant-numeric: tabular-nums; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitDonutChart {
  readonly parts = input.required<readonly DonutPart[]>();
  readonly format = input<(v: number) => string>((v) => String(v));
  /** A short text in the hole (a total). */
  readonly center = input<string>('');
  readonly caption = input<string>('');
  readonly testId = input<string | null>(null);
  /** The index of the part picked on the ring or in the legend. */
  readonly pick = output<number>();
  protected readonly radius = RADIUS;
  protected readonly arcs = computed(() => donutArcs(this.parts().map((p) => p.value)));
}
