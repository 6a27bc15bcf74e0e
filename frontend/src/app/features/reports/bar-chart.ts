import { ChangeDetectionStrategy, Component, computed, input } from '@angular/core';

/** One series of a bar chart: its values by label, its colour and name. */
export interface ChartSeries {
  name: string;
  color: string;
  values: readonly number[];
}

/** The application's bar chart: a column per label, a bar per series, heights against the largest value. */
@Component({
  selector: 'app-bar-chart',
  template: `
    <div class="bc" [attr.data-testid]="testId()">
      @for (l of labels(); track $index; let i = $index) {
        <div class="bc__col">
          <div class="bc__bars">
            @for (s of series(); track s.name) {
              <span class="bc__bar" [style.background]="s.color" [style.height.%]="height(s.values[i])" [attr.title]="s.name + ': ' + (s.values[i] ?? 0)"></span>
            }
          </div>
          <span class="bc__label">{{ l }}</span>
        </div>
      }
    </div>
  `,
  styles: `
    .bc { display: flex; gap: 10px; align-items: flex-end; height: 180px; }
    .bc__col { flex: 1; display: flex; flex-direction: column; align-items: center; height: 100%; min-width: 0; }
    .bc__bars { flex: 1; width: 100%; display: flex; gap: 3px; align-items: flex-end; justify-content: center; }
    .bc__bar { width: 40%; border-radius: 4px 4px 0 0; min-height: 2px; }
    .bc__label { font-size: 12px; margin-top: 4px; text-align: center; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; max-width: 100%; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BarChart {
  readonly labels = input<readonly string[]>([]);
  readonly series = input<readonly ChartSeries[]>([]);
  /** The smallest full scale (values under it draw short bars). */
  readonly minScale = input(0);
  readonly testId = input<string | null>(null);
  private readonly scale = computed(() => Math.max(this.minScale(), ...this.series().flatMap((s) => s.values.map((v) => Math.abs(v)))) || 1);

  protected height(v: number | undefined): number {
    return Math.round((Math.abs(v ?? 0) / this.scale()) * 100);
  }
}
