import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { refusalText } from '../accounting/accounting-errors';
import { BotStatus, ORDER_STATUS, botMissing, pastedKeys, testAllText, testOutcome } from './bot-rules';
import { TelegramService } from './telegram.service';

type Row = Record<string, unknown>;
type Tab = 'setup' | 'accounts' | 'keys' | 'orders';

const SWITCHES: [string, string][] = [
  ['notify_new_orders', 'تنبيه بكل طلبٍ جديد'], ['notify_order_status', 'تنبيه بتغيّر حالة الطلب'],
  ['notify_sensitive_actions', 'تنبيه بالعمليات الحسّاسة'], ['auto_feed_payments', 'غطِّ العجز بتغذية تلقائية'],
];

/** The shop's own Telegram bot: token and switches, linked accounts, speech keys and voice messages. */
@Component({
  selector: 'app-telegram-bot',
  imports: [FormsModule, OfflineGate],
  template: `
    <section class="p-screen" dir="rtl" data-testid="telegram">
      <header class="p-head"><div class="p-head__text"><h1>بوت تلغرام</h1><p>تسجيل العمليات والرسائل الصوتية من تلغرام وتلقّي التنبيهات</p></div></header>
      <div class="p-tabs" role="tablist">
        @for (t of tabs; track t[0]) { <button type="button" role="tab" [attr.data-testid]="'tg-tab-' + t[0]" [attr.aria-selected]="tab() === t[0]" (click)="choose(t[0])">{{ t[1] }}</button> }
      </div>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (error()) {
        <div class="k-alert k-alert--error" data-testid="tg-error">{{ error() }} <button type="button" class="btn btn--small" (click)="load()">إعادة المحاولة</button></div>
      } @else {
        @switch (tab()) {
          @case ('setup') {
            <div class="p-card" data-testid="tg-readiness">
              @for (m of missing(); track m) { <div class="a-warn">• {{ m }}</div> } @empty { <div class="a-ok">البوت جاهز ويعمل.</div> }
            </div>
            <div class="p-card a-row2">
              <label class="k-field">رمز البوت من BotFather
                <input class="k-input" type="password" autocomplete="off" data-testid="tg-token" [placeholder]="settings()['has_token'] ? 'محفوظ — الصق رمزاً جديداً لاستبداله' : ''" [ngModel]="token()" (ngModelChange)="token.set($event)" />
              </label>
              <div class="a-inline">
                <button type="button" class="btn btn--primary" data-testid="tg-token-save" [disabled]="busy()" (click)="saveToken()">حفظ الرمز</button>
                <button type="button" class="btn" data-testid="tg-test" [disabled]="busy()" (click)="test()">فحص الاتصال</button>
              </div>
              <label class="a-inline"><input type="checkbox" data-testid="tg-enabled" [ngModel]="!!settings()['is_enabled']" (ngModelChange)="toggle('is_enabled', $event)" /> تفعيل البوت</label>
              @for (s of switches; track s[0]) { <label class="a-inline"><input type="checkbox" [ngModel]="!!settings()[s[0]]" (ngModelChange)="toggle(s[0], $event)" /> {{ s[1] }}</label> }
              <div class="a-inline" style="grid-column: 1 / -1"><span class="a-muted" dir="ltr">{{ settings()['webhook_url'] }}</span><button type="button" class="btn btn--small" (click)="copyWebhook()">نسخ</button></div>
            </div>
          }
          @case ('accounts') {
            <div class="p-card a-inline">
              <button type="button" class="btn btn--primary" data-testid="tg-pair" [disabled]="busy()" (click)="pair()">إصدار رمز ربط</button>
              @for (p of codes(); track p['id']) { <span class="p-tag" data-testid="tg-code">{{ p['code'] }}</span><button type="button" class="btn btn--small" (click)="withdraw(p)">سحب رمز الربط</button> }
            </div>
            <div class="p-card"><table class="kit-plain-table">
              @for (a of accounts(); track a['id']) {
                <tr data-testid="tg-account"><td>{{ a['telegram_name'] }}</td><td>{{ a['user_name'] }}</td><td>{{ a['is_active'] ? 'نشط' : 'موقوف' }}</td>
                  <td class="p-actions"><button type="button" class="btn btn--small" (click)="pause(a)">{{ a['is_active'] ? 'إيقاف' : 'تشغيل' }}</button><button type="button" class="btn btn--small btn--danger" (click)="unlink(a)">فكّ الربط</button></td></tr>
              } @empty { <tr><td class="a-muted">لا حسابات مربوطة.</td></tr> }
            </table></div>
          }
          @case ('keys') {
            <div class="p-card a-row2">
              <label class="k-field">مفاتيح Gemini (الصقها مفصولة بمسافات)
                <input class="k-input" type="password" autocomplete="off" data-testid="tg-keys" [ngModel]="keysText()" (ngModelChange)="keysText.set($event)" />
              </label>
              <label class="k-field">وصف <input class="k-input" [ngModel]="keyLabel()" (ngModelChange)="keyLabel.set($event)" /></label>
              <div class="a-inline"><button type="button" class="btn btn--primary" data-testid="tg-keys-add" [disabled]="busy()" (click)="addKeys()">إضافة</button>
                <button type="button" class="btn" data-testid="tg-keys-test" (click)="testAll()">فحص الكل</button></div>
            </div>
            <div class="p-card"><table class="kit-plain-table">
              @for (k of keys(); track k['id']) {
                <tr data-testid="tg-key"><td dir="ltr">{{ k['masked_key'] }}</td><td>{{ k['label'] }}</td><td>{{ k['is_active'] ? 'مفعّل' : 'معطّل' }}</td>
                  <td class="p-actions"><button type="button" class="btn btn--small" (click)="testKey(k)">فحص</button><button type="button" class="btn btn--small" (click)="toggleKey(k)">{{ k['is_active'] ? 'تعطيل' : 'تفعيل' }}</button><button type="button" class="btn btn--small btn--danger" (click)="deleteKey(k)">حذف</button></td></tr>
              } @empty { <tr><td class="a-muted">لا مفاتيح بعد.</td></tr> }
            </table></div>
          }
          @case ('orders') {
            <div class="p-card p-filters"><input class="k-input p-search" placeholder="بحث في الصفحة" [ngModel]="orderSearch()" (ngModelChange)="orderSearch.set($event)" /></div>
            <div class="p-card"><table class="kit-plain-table">
              @for (o of shownOrders(); track o['id']) { <tr data-testid="tg-order"><td>{{ o['transcript'] }}</td><td>{{ o['summary'] }}</td><td>{{ o['user_name'] }}</td><td>{{ orderStatus(o['status']) }}</td></tr> }
              @empty { <tr><td class="a-muted">لا رسائل صوتية.</td></tr> }
            </table></div>
          }
        }
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css', './telegram.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class TelegramBotComponent {
  private readonly service = inject(TelegramService);
  private readonly reach = inject(ReachabilityService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly tabs: [Tab, string][] = [['setup', 'الإعدادات والاتصال'], ['accounts', 'الحسابات والربط'], ['keys', 'مفاتيح Gemini'], ['orders', 'الرسائل الصوتية']];
  protected readonly switches = SWITCHES;
  protected readonly screen = new FallbackScreen<true>(() => this.load());
  protected readonly tab = signal<Tab>('setup');
  protected readonly settings = signal<Row>({});
  protected readonly status = signal<BotStatus>({});
  protected readonly accounts = signal<Row[]>([]);
  protected readonly codes = signal<Row[]>([]);
  protected readonly keys = signal<Row[]>([]);
  protected readonly orders = signal<Row[]>([]);
  protected readonly orderSearch = signal('');
  /** Secrets typed here live only in these fields until saved, then are cleared; nothing logs them. */
  protected readonly token = signal('');
  protected readonly keysText = signal('');
  protected readonly keyLabel = signal('');
  protected readonly error = signal<string | null>(null);
  protected readonly busy = signal(false);
  protected readonly missing = computed(() => botMissing(this.status()));
  protected readonly shownOrders = computed(() => {
    const q = this.orderSearch().trim();
    return this.orders().filter((o) => !q || ['transcript', 'user_name', 'summary', 'error', 'kind'].some((k) => String(o[k] ?? '').includes(q)));
  });

  constructor() {
    void this.load();
  }

  async load(): Promise<void> {
    this.error.set(null);
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      const [settings, status, accounts, codes, keys, orders] = await Promise.all([this.service.settings(), this.service.status(), this.service.accounts(),
        this.service.pairingCodes(), this.service.keys(), this.service.orders(1, '')]);
      this.settings.set(settings);
      this.status.set(status);
      this.accounts.set(accounts);
      this.codes.set(codes);
      this.keys.set(keys);
      this.orders.set(orders.results);
      this.screen.show({ data: true, fromCache: false, savedAt: null });
    } catch (e) {
      if (!this.screen.failed(e)) this.error.set('تعذّر قراءة إعدادات البوت.');
    }
  }

  protected choose(t: Tab): void {
    this.tab.set(t);
  }

  protected orderStatus(s: unknown): string {
    return ORDER_STATUS[String(s)] ?? String(s ?? '');
  }

  private async once(work: () => Promise<void>): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      await work();
    } finally {
      this.busy.set(false);
    }
  }

  protected saveToken(): Promise<void> {
    return this.once(async () => {
      const token = this.token().trim();
      if (!token) return void this.notices.error('الصق رمز البوت من BotFather أولاً.');
      try {
        this.settings.set(await this.service.saveSetting({ bot_token: token }));
        this.token.set('');
        this.notices.success('حُفظ رمز البوت. افحص الاتصال الآن.');
        this.status.set(await this.service.status());
      } catch (e) {
        this.notices.error(refusalText(e, ['detail'], 'تعذّر حفظ رمز البوت.'));
      }
    });
  }

  protected async toggle(key: string, on: boolean): Promise<void> {
    const before = this.settings();
    this.settings.set({ ...before, [key]: on });
    try {
      this.settings.set(await this.service.saveSetting({ [key]: on }));
      if (key === 'is_enabled') this.notices.success(on ? 'فُعِّل البوت.' : 'أُوقف البوت.');
      this.status.set(await this.service.status());
    } catch {
      this.settings.set(before);
      this.notices.error(key === 'is_enabled' ? 'تعذّر تغيير حالة البوت.' : 'تعذّر حفظ إعداد الإشعارات.');
    }
  }

  protected test(): Promise<void> {
    return this.once(async () => {
      try {
        const answer = await this.service.testConnection();
        const out = testOutcome(answer);
        if (out.ok) this.notices.success(out.text);
        else this.notices.error(out.text);
        if (answer.ok) await this.load();
      } catch (e) {
        this.notices.error(refusalText(e, ['detail'], 'تعذّر الاتصال بتلغرام.'));
      }
    });
  }

  protected async copyWebhook(): Promise<void> {
    await navigator.clipboard?.writeText(String(this.settings()['webhook_url'] ?? '')).catch(() => undefined);
    this.notices.success('نُسخ عنوان الويبهوك.');
  }

  protected pair(): Promise<void> {
    return this.once(async () => {
      try {
        await this.service.newPairingCode(10);
        this.notices.success('صدر رمز الربط — أرسله إلى البوت من محادثتك.');
        this.codes.set(await this.service.pairingCodes());
      } catch {
        this.notices.error('تعذّر إصدار رمز الربط.');
      }
    });
  }

  protected async withdraw(p: Row): Promise<void> {
    const answer = await this.confirm.ask({ title: 'سحب رمز الربط', message: 'لن يعود صالحاً للاستعمال.', type: 'warning' });
    if (answer.choice !== 'confirm') return;
    await this.service.withdrawCode(p['id']).catch(() => undefined);
    this.codes.set(await this.service.pairingCodes().catch(() => this.codes()));
  }

  protected async pause(a: Row): Promise<void> {
    await this.service.setAccountActive(a['id'], !a['is_active']).catch(() => undefined);
    this.accounts.set(await this.service.accounts().catch(() => this.accounts()));
  }

  protected async unlink(a: Row): Promise<void> {
    const answer = await this.confirm.ask({ title: 'فكّ ربط الحساب', message: 'ستتوقّف هذه المحادثة عن الكتابة في الدفاتر. وما وصل منها قبل ذلك يبقى.', type: 'warning' });
    if (answer.choice !== 'confirm') return;
    await this.service.unlink(a['id']).catch(() => undefined);
    this.accounts.set(await this.service.accounts().catch(() => this.accounts()));
  }

  protected addKeys(): Promise<void> {
    return this.once(async () => {
      const keys = pastedKeys(this.keysText());
      if (!keys.length) return void this.notices.error('الصق مفتاحاً واحداً على الأقل.');
      try {
        const answer = await this.service.addKeys(keys, this.keyLabel().trim());
        this.keysText.set('');
        this.keyLabel.set('');
        this.notices.success(`أُضيف ${answer.count ?? keys.length} مفتاحاً.`);
        this.keys.set(await this.service.keys());
        this.status.set(await this.service.status());
      } catch (e) {
        this.notices.error(refusalText(e, ['detail'], 'تعذّرت إضافة المفاتيح.'));
      }
    });
  }

  protected async testKey(k: Row): Promise<void> {
    try {
      const r = await this.service.testKeys({ key_id: k['id'] });
      if (r['ok']) this.notices.success(String(r['message'] ?? 'المفتاح يعمل.'));
      else this.notices.error(String(r['message'] ?? 'المفتاح لا يعمل.'));
    } catch (e) {
      this.notices.error(refusalText(e, ['detail'], 'تعذّر فحص المفتاح.'));
    }
  }

  protected async testAll(): Promise<void> {
    try {
      const r = await this.service.testKeys({ test_all: true });
      this.notices.info(testAllText(Number(r['total'] ?? 0), Number(r['ok'] ?? 0)));
    } catch (e) {
      this.notices.error(refusalText(e, ['detail'], 'تعذّر فحص المفاتيح.'));
    }
  }

  protected async toggleKey(k: Row): Promise<void> {
    await this.service.setKeyActive(k['id'], !k['is_active']).catch(() => undefined);
    this.keys.set(await this.service.keys().catch(() => this.keys()));
  }

  protected async deleteKey(k: Row): Promise<void> {
    const answer = await this.confirm.ask({ title: 'حذف المفتاح', message: 'لن يُستعمل بعد الآن في تفريغ الرسائل الصوتية.', type: 'warning' });
    if (answer.choice !== 'confirm') return;
    await this.service.deleteKey(k['id']).catch(() => undefined);
    this.keys.set(await this.service.keys().catch(() => this.keys()));
  }
}
