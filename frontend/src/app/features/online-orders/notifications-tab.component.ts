import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { NoticeService } from '../../core/notices/notice.service';
import { ShopHostService } from '../../core/session/shop-host.service';
import { BusyActions } from '../../shared';
import { inboundWebhookAddress, newWebhookSecret } from './online-order-rules';
import { OnlineOrdersService } from './online-orders.service';
import { NotificationLog, NotificationSettings } from './online-order-types';

type Tab = 'logs' | 'settings' | 'webhook_docs';

/** The notification log, the messaging settings with their templates, and how outside tools post orders. */
@Component({
  selector: 'app-notifications-center',
  imports: [FormsModule],
  styleUrls: ['../../shared/styles/order-forms.css', './online-orders.css'],
  template: `
    <nav class="o-bar" role="tablist">
      <button type="button" class="btn" [class.btn--primary]="tab() === 'logs'" (click)="tab.set('logs')">سجل الإشعارات</button>
      <button type="button" class="btn" [class.btn--primary]="tab() === 'settings'" data-testid="notif-settings-tab" (click)="tab.set('settings')">إعدادات وقوالب الرسائل</button>
      <button type="button" class="btn" [class.btn--primary]="tab() === 'webhook_docs'" data-testid="notif-webhook-tab" (click)="tab.set('webhook_docs')">دليل الربط الخارجي</button>
    </nav>
    @switch (tab()) {
      @case ('logs') {
        <table class="s-table" data-testid="notif-log">
          <thead><tr><th>الاتجاه</th><th>القناة</th><th>المستلم</th><th>الطلب</th><th>المحتوى</th><th>الحالة</th></tr></thead>
          <tbody>@for (l of logs(); track l.id) {
            <tr><td>{{ l.direction === 'inbound' ? 'وارد Inbound' : 'صادر Outbound' }}</td><td>{{ channel(l.channel) }}</td><td dir="ltr">{{ l.recipient }}</td><td>{{ l.order_code }}</td><td>{{ l.payload }}</td>
              <td [attr.title]="l.error_message || null">{{ statusText(l.status) }}</td></tr>
          }</tbody>
        </table>
      }
      @case ('settings') {
        @if (settings(); as s) {
          <form class="o-form k-card" (ngSubmit)="save()">
            <label><input type="checkbox" name="n1" [(ngModel)]="s.notify_on_new_order" /> إشعار الزبون عند استلام الطلب</label>
            <label><input type="checkbox" name="n2" [(ngModel)]="s.notify_on_dispatch" /> إشعار عند خروج الطلب مع السائق (اسمه وهاتفه)</label>
            <label><input type="checkbox" name="n3" [(ngModel)]="s.notify_on_delivery" /> إشعار عند التسليم</label>
            <label>عنوان بوابة الرسائل <input class="k-input" name="url" dir="ltr" [(ngModel)]="s.whatsapp_api_url" /></label>
            <label>رمز البوابة (Bearer)
              <input class="k-input" name="token" dir="ltr" type="password" autocomplete="off" data-testid="gateway-token" [(ngModel)]="s.whatsapp_api_token" />
            </label>
            <label>رسالة استلام الطلب <textarea class="k-input" name="t1" [(ngModel)]="s.template_order_created"></textarea></label>
            <label>رسالة الخروج للتوصيل <textarea class="k-input" name="t2" [(ngModel)]="s.template_out_for_delivery"></textarea></label>
            <label>رسالة التسليم <textarea class="k-input" name="t3" [(ngModel)]="s.template_delivered"></textarea></label>
            <p class="muted" dir="ltr">{{ '{name} {order_code} {total_amount} {driver_name} {driver_phone}' }}</p>
            <button type="submit" class="btn btn--primary" [disabled]="busy.isBusy('save')">حفظ</button>
          </form>
        }
      }
      @case ('webhook_docs') {
        @if (settings(); as s) {
          <section class="o-form k-card" data-testid="webhook-docs">
            <p>عنوان استقبال الطلبات (POST، Content-Type: application/json، الترويسة X-API-Key):</p>
            <code dir="ltr" data-testid="webhook-address">{{ address }}</code>
            <label>مفتاح الـ API
              <input class="k-input" dir="ltr" type="password" readonly autocomplete="off" data-testid="webhook-secret" [value]="s.webhook_secret_key" />
            </label>
            <div class="o-bar">
              <button type="button" class="btn" data-testid="webhook-copy" (click)="copySecret()">نسخ المفتاح</button>
              <button type="button" class="btn" data-testid="webhook-generate" (click)="generate()">توليد مفتاح جديد</button>
              <button type="button" class="btn btn--primary" [disabled]="busy.isBusy('save')" (click)="save()">حفظ</button>
            </div>
          </section>
        }
      }
    }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class NotificationsCenterComponent {
  private readonly api = inject(OnlineOrdersService);
  private readonly notices = inject(NoticeService);
  private readonly host = inject(ShopHostService);
  protected readonly busy = new BusyActions();
  protected readonly tab = signal<Tab>('logs');
  protected readonly logs = signal<NotificationLog[]>([]);
  protected readonly settings = signal<NotificationSettings | null>(null);
  protected readonly address = inboundWebhookAddress(this.host.apiOrigin(), this.host.apiBase());

  constructor() {
    this.api.getNotifications().then((l) => this.logs.set(l), () => this.notices.error('فشل تحميل سجل الإشعارات'));
    this.api.getSettings().then((s) => this.settings.set({ ...s }), () => undefined);
  }

  protected channel(c: string): string {
    return c === 'whatsapp' ? ' واتساب' : c === 'webhook' ? ' Webhook' : ' نظام';
  }

  protected statusText(s: string): string {
    return s === 'sent' || s === 'delivered' ? ' ناجح' : s === 'received' ? ' تم الاستقبال' : ' فشل';
  }

  protected generate(): void {
    this.settings.update((s) => (s ? { ...s, webhook_secret_key: newWebhookSecret() } : s));
  }

  protected async copySecret(): Promise<void> {
    try {
      await navigator.clipboard.writeText(this.settings()?.webhook_secret_key ?? '');
      this.notices.success('تم نسخ مفتاح الـ API بنجاح');
    } catch {
      this.notices.error('تعذّر النسخ — انسخ المفتاح يدوياً');
    }
  }

  protected async save(): Promise<void> {
    const s = this.settings();
    if (!s) return;
    await this.busy.run('save', async () => {
      try {
        this.settings.set({ ...(await this.api.updateSettings(s)) });
        this.notices.success('تم حفظ إعدادات الإشعارات والـ Webhooks بنجاح');
      } catch {
        this.notices.error('فشل حفظ الإعدادات');
      }
    });
  }
}
