import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { NoticeService } from '../notices/notice.service';

/** Draws the notices over every screen. */
@Component({
  selector: 'app-notice-host',
  template: `
    <div class="notices" aria-live="polite">
      @for (n of notices.notices(); track n.id) {
        <div class="notice notice--{{ n.kind }}" role="status" data-testid="notice" [attr.data-kind]="n.kind">
          <div class="notice__body">
            <strong class="notice__title" data-testid="notice-title">{{ n.title }}</strong>
            @if (n.detail) { <span class="notice__detail" data-testid="notice-detail">{{ n.detail }}</span> }
          </div>
          <button type="button" class="notice__close" aria-label="إغلاق" (click)="notices.dismiss(n.id)">×</button>
        </div>
      }
    </div>
  `,
  styles: `
    .notices { position: fixed; inset-block-start: 16px; inset-inline-start: 16px; z-index: 1000; display: flex; flex-direction: column; gap: 10px; width: min(380px, calc(100vw - 32px)); }
    .notice { display: flex; align-items: flex-start; gap: 12px; padding: 12px 14px; border-radius: 12px; background: var(--k-surface); border: 1px solid var(--k-line); border-inline-start: 4px solid var(--k-primary); box-shadow: 0 8px 24px rgb(0 0 0 / 10%); }
    .notice--error { border-inline-start-color: var(--k-danger); }
    .notice--warning { border-inline-start-color: var(--k-warning); }
    .notice__body { flex: 1; display: flex; flex-direction: column; gap: 2px; }
    .notice__title { font-weight: 800; }
    .notice__detail { color: var(--k-muted); font-size: 14px; }
    .notice__close { border: 0; background: none; font-size: 20px; line-height: 1; color: var(--k-muted); cursor: pointer; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class NoticeHost {
  protected readonly notices = inject(NoticeService);
}
