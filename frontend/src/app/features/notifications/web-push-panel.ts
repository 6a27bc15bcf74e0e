import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { PUSH_FAILED, UNPUSH_FAILED, WebPushService } from './web-push.service';
import { PUSH_STATE_TEXTS } from './web-push-rules';

/** Push notifications to this browser: where they stand, and the switch when they can be had. */
@Component({
  selector: 'app-web-push-panel',
  template: `
    @if (push.state(); as state) {
      <div class="p-card a-inline" data-testid="web-push" [attr.data-state]="state">
        <div style="flex: 1"><strong>إشعارات المتصفح</strong><div class="a-muted" data-testid="web-push-state">{{ texts[state] }}</div></div>
        @if (state === 'off') {
          <button type="button" class="btn btn--small btn--primary" data-testid="web-push-enable" [disabled]="busy()" (click)="run('enable')">تفعيل الإشعارات</button>
        } @else if (state === 'on') {
          <button type="button" class="btn btn--small" data-testid="web-push-disable" [disabled]="busy()" (click)="run('disable')">إيقاف الإشعارات</button>
        }
      </div>
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class WebPushPanel {
  protected readonly push = inject(WebPushService);
  private readonly notices = inject(NoticeService);
  protected readonly texts = PUSH_STATE_TEXTS;
  protected readonly busy = signal(false);

  constructor() {
    void this.push.check().catch(() => undefined);
  }

  protected async run(what: 'enable' | 'disable'): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      await (what === 'enable' ? this.push.enable() : this.push.disable());
    } catch {
      this.notices.error(what === 'enable' ? PUSH_FAILED : UNPUSH_FAILED);
      await this.push.check().catch(() => undefined);
    } finally {
      this.busy.set(false);
    }
  }
}
