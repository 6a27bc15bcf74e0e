import { ChangeDetectionStrategy, Component, input, output } from '@angular/core';
import { RouterLink } from '@angular/router';

export const OFFLINE_GATE_TITLE = 'هذه الشاشة تتطلب اتصالاً بالخادم';
export const OFFLINE_GATE_DESCRIPTION = 'نقطة البيع والعمليات اليومية تستمر في العمل بلا اتصال، وستتم مزامنة كل شيء تلقائياً فور عودة الاتصال.';

/** What a screen shows when the server is out of reach and the device has nothing to show instead. */
@Component({
  selector: 'app-offline-gate',
  imports: [RouterLink],
  template: `
    <section class="gate" data-testid="offline-gate" role="status">
      <span class="gate__badge">لا يوجد اتصال بالخادم</span>
      <h2 class="gate__title">{{ title() }}</h2>
      <p class="gate__text">{{ description() }}</p>
      <div class="gate__actions">
        <button type="button" class="btn btn--primary" data-testid="offline-gate-retry" [disabled]="retrying()" [attr.aria-busy]="retrying()" (click)="retry.emit()">
          @if (retrying()) { <span class="gate__spin" aria-hidden="true"></span> }
          إعادة المحاولة
        </button>
        <a class="btn" routerLink="/">العودة لنقطة البيع</a>
      </div>
    </section>
  `,
  styles: `
    :host { display: block; }
    .gate { max-width: 560px; margin: 48px auto; padding: 28px; text-align: center; border: 1px solid var(--k-border, #ddd); border-radius: 12px; background: var(--k-surface, #fff); }
    .gate__badge { display: inline-block; padding: 4px 12px; border-radius: 999px; background: var(--k-warning-soft, #fff4e0); color: var(--k-warning, #a15c00); font-size: 13px; }
    .gate__title { margin: 14px 0 8px; font-size: 20px; }
    .gate__text { color: var(--k-muted, #666); line-height: 1.7; }
    .gate__actions { display: flex; gap: 10px; justify-content: center; margin-top: 18px; }
    .gate__spin { display: inline-block; width: 12px; height: 12px; border: 2px solid currentColor; border-inline-end-color: transparent; border-radius: 50%; animation: gate-spin 0.8s linear infinite; vertical-align: middle; }
    @keyframes gate-spin { to { transform: rotate(360deg); } }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OfflineGate {
  readonly title = input(OFFLINE_GATE_TITLE);
  readonly description = input(OFFLINE_GATE_DESCRIPTION);
  readonly retrying = input(false);
  readonly retry = output<void>();
}
