import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { KitTopLayer } from '../shared/overlay/top-layer';
import { NoticeService } from '../core/notices/notice.service';

const ICONS = { error: '⛔', warning: '⚠', info: 'ℹ', success: '✓' } as const;

/** Draws the notices over every screen, open dialogs included (the newest raises them); hovering one pauses it. */
@Component({
  selector: 'app-notice-host',
  imports: [KitTopLayer],
  template: `
    <div class="notices" aria-live="polite" [kitTopLayer]="notices.notices().at(-1)?.id">
      @for (n of notices.notices(); track n.id) {
        <div class="notice notice--{{ n.kind }}" role="status" data-testid="notice" [attr.data-kind]="n.kind"
          (mouseenter)="notices.pause(n.id)" (mouseleave)="notices.resume(n.id)">
          <span class="notice__icon" aria-hidden="true">{{ icons[n.kind] }}</span>
          <div class="notice__body">
            <strong class="notice__title" data-testid="notice-title">{{ n.title }}</strong>
            @if (n.detail) { <span class="notice__detail" data-testid="notice-detail" [attr.title]="n.detail">{{ n.detail }}</span> }
            @if (n.action; as action) {
              <button type="button" class="notice__action" data-testid="notice-action" (click)="notices.dismiss(n.id); action.run()">{{ action.label }}</button>
            }
          </div>
          <button type="button" class="notice__close" aria-label="إغلاق" (click)="notices.dismiss(n.id)">×</button>
          @if (n.duration > 0) {
            <span class="notice__bar" [class.is-paused]="n.paused" [style.animation-duration.ms]="n.remaining"></span>
          }
        </div>
      }
    </div>
  `,
  styles: `
    .notices { position: fixed; inset: auto; margin: 0; padding: 0; border: 0; background: transparent; color: inherit; overflow: visible; height: auto; inset-block-start: 16px; inset-inline-start: 50%; transform: translateX(50%); z-index: var(--kit-layer-notice); display: flex; flex-direction: column; gap: 10px; width: min(24rem, calc(100vw - 32px)); }
    .notice { position: relative; overflow: hidden; display: flex; align-items: flex-start; gap: 10px; padding: 12px 14px; border-radius: 12px; background: var(--k-surface); color: var(--k-ink); border: 1px solid var(--k-line); border-inline-start: 4px solid var(--k-primary); box-shadow: 0 8px 24px rgb(0 0 0 / 12%); }
    .notice--error { border-inline-start-color: var(--k-danger); }
    .notice--warning { border-inline-start-color: var(--k-warning); }
    .notice__icon { font-size: 16px; line-height: 1.5; }
    .notice__body { flex: 1; min-width: 0; display: flex; flex-direction: column; gap: 2px; }
    /* A long name inside a notice wraps and stops at a few lines instead of running out of it. */
    .notice__title, .notice__detail { overflow-wrap: anywhere; display: -webkit-box; -webkit-box-orient: vertical; -webkit-line-clamp: 4; overflow: hidden; }
    .notice__title { font-weight: 800; }
    /* A server's text may be a whole list (every code a refusal names): three lines at most, the rest in its title. */
    .notice__detail { color: var(--k-muted); font-size: 14px; display: -webkit-box; -webkit-box-orient: vertical; -webkit-line-clamp: 3; line-clamp: 3; overflow: hidden; overflow-wrap: anywhere; }
    .notice__action { align-self: flex-start; margin-block-start: 4px; border: 1px solid var(--k-line); border-radius: 8px; background: var(--k-surface); color: var(--k-primary); font: inherit; font-weight: 700; padding: 2px 10px; cursor: pointer; }
    .notice__close { border: 0; background: none; font-size: 20px; line-height: 1; color: var(--k-muted); cursor: pointer; }
    .notice__bar { position: absolute; inset-inline: 0; bottom: 0; height: 3px; background: currentColor; opacity: .25; transform-origin: right; animation: drain linear forwards; }
    .notice__bar.is-paused { animation-play-state: paused; }
    @keyframes drain { from { transform: scaleX(1); } to { transform: scaleX(0); } }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class NoticeHost {
  protected readonly notices = inject(NoticeService);
  protected readonly icons = ICONS;
}
