import { Component, ChangeDetectionStrategy, input, model } from '@angular/core';
import { MoneyDecimals } from '../../../core/money';
import { KitMoneyInput } from '../../../shared';
import { liveVariance, varianceTone } from '../shift-screen-texts';

/** One currency of a drawer count: its code, decimals and the expected cash (null when hidden). */
export interface CountRow {
  code: string;
  decimals: MoneyDecimals;
  expected: string | null;
}

export interface CountState {
  value: number | null;
  invalid: boolean;
}

/** The count of a drawer per currency, each row with its live variance at its own decimals. */
@Component({
  selector: 'app-count-rows',
  imports: [KitMoneyInput],
  template: `
    @for (r of rows(); track r.code) {
      <div class="sd-grid" [attr.data-testid]="'count-row-' + r.code">
        <span class="code">{{ r.code }}</span>
        <kit-money-input [testId]="'count-' + r.code" [decimals]="r.decimals" [ariaLabel]="'المعدود ' + r.code"
          [value]="counts()[r.code]?.value ?? null" (valueChange)="set(r.code, { value: $event, invalid: false })"
          (invalid)="set(r.code, { value: counts()[r.code]?.value ?? null, invalid: $event !== null })" />
        @if (r.expected !== null) {
          <span [class]="'tone-' + tone(r)" [attr.data-testid]="'variance-' + r.code">{{ variance(r) ?? '—' }}</span>
        } @else { <span></span> }
      </div>
    }
  `,
  styles: `.sd-grid { display: grid; grid-template-columns: 70px 1fr 90px; gap: 8px; align-items: center; margin-bottom: 8px; }
    .code { font-weight: 700; } .tone-danger { color: var(--k-danger); } .tone-gold { color: var(--k-warning); } .tone-brand { color: var(--k-primary-strong); }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CountRows {
  readonly rows = input.required<CountRow[]>();
  readonly counts = model<Record<string, CountState>>({});

  protected set(code: string, state: CountState): void {
    this.counts.update((c) => ({ ...c, [code]: state }));
  }

  protected variance(r: CountRow): string | null {
    return liveVariance(this.counts()[r.code]?.value ?? null, r.expected, r.decimals);
  }

  protected tone(r: CountRow): string {
    return varianceTone(this.variance(r) ?? 0);
  }
}
