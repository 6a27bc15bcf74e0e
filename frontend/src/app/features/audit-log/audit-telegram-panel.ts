import { ChangeDetectionStrategy, Component, effect, inject, signal } from '@angular/core';
import { ReachabilityService } from '../../core/session/reachability.service';
import { TelegramService } from '../telegram/telegram.service';

export const SAVE_FAILED = 'لم يُحفظ التغيير. حاول مرة أخرى.';
export const READ_FAILED = 'تعذّر قراءة إعدادات البوت من الخادم.';

/**
 * The bot setting that sends the sensitive operations of this log to the
 * managers on Telegram: it applies at once and goes back when the save fails.
 */
@Component({
  selector: 'app-audit-telegram-panel',
  template: `
    <div class="p-card atg" data-testid="audit-telegram">
      <div class="atg__text">
        <strong>تنبيهات تلغرام الفورية</strong>
        <span class="a-muted">الفواتير الملغاة وتعديل الأسعار والحذف وتصفير الحسابات الحساسة تصل إلى المدراء فور حدوثها، متى كان للبوت رمز وكان مفعّلاً. لا تصل إلى الكاشير أبداً.</span>
        @if (error()) { <span class="a-bad" data-testid="audit-telegram-error">{{ error() }}</span> }
      </div>
      <label class="atg__switch">
        <input type="checkbox" role="switch" data-testid="audit-telegram-switch" [checked]="on()" [disabled]="on() === null || saving()"
          (change)="toggle($any($event.target).checked)" />
        <span>{{ on() ? 'مفعّلة' : 'متوقفة' }}</span>
      </label>
    </div>
  `,
  styles: `
    .atg { display: flex; gap: 12px; align-items: center; }
    .atg__text { flex: 1; display: flex; flex-direction: column; gap: 4px; }
    .atg__switch { display: inline-flex; gap: 6px; align-items: center; font-weight: 700; }
    .atg__switch input { width: 20px; height: 20px; }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AuditTelegramPanel {
  private readonly telegram = inject(TelegramService);
  private readonly reach = inject(ReachabilityService);
  /** null until the settings are read. */
  protected readonly on = signal<boolean | null>(null);
  protected readonly saving = signal(false);
  protected readonly error = signal<string | null>(null);

  constructor() {
    // Read once the server is reachable (also when the screen opened offline).
    effect(() => {
      if (this.reach.isOnline() && this.on() === null && !this.saving()) void this.load();
    });
  }

  private loading = false;

  private async load(): Promise<void> {
    if (this.loading) return;
    this.loading = true;
    try {
      const s = await this.telegram.settings();
      this.on.set(s['notify_sensitive_actions'] === true);
      this.error.set(null);
    } catch {
      this.error.set(READ_FAILED);
    } finally {
      this.loading = false;
    }
  }

  protected async toggle(next: boolean): Promise<void> {
    if (this.saving() || this.on() === null) return;
    const before = this.on();
    this.on.set(next);
    this.saving.set(true);
    this.error.set(null);
    try {
      const s = await this.telegram.saveSetting({ notify_sensitive_actions: next }, true);
      this.on.set(s['notify_sensitive_actions'] === true);
    } catch {
      this.on.set(before);
      this.error.set(SAVE_FAILED);
    } finally {
      this.saving.set(false);
    }
  }
}
