import { ChangeDetectionStrategy, Component, DestroyRef, inject, signal } from '@angular/core';
import { filter } from 'rxjs';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { formatDateTime } from '../../core/regional/date-format';
import { LiveFeedService } from '../../core/session/live-feed.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitFormField, OfflineGate } from '../../shared';
import { testArrived } from './alert-rules';
import { BankingData, refusalText } from '../../domain/banking/banking-data';
import { OnlineScreen } from './online-screen';

type Row = Record<string, unknown>;
const TEST_SECONDS = 60;
const POLL_EVERY = 4;

/** The phones that forward bank notifications: new device with its one-time link and QR, revoke, and a 60-second connection test. */
@Component({
  selector: 'app-bank-alerts-setup',
  imports: [OfflineGate, KitFormField],
  template: `
    @if (screen.gate()) { <app-offline-gate (retry)="screen.retry()" /> } @else {
      <div class="p-summary" data-testid="setup-figures">
        <div class="p-card"><span>أجهزة فعّالة</span><strong>{{ activeCount() }}</strong></div>
        <div class="p-card"><span>آخر إشعار وصل</span><strong data-testid="setup-last">{{ when(lastReceived()) }}</strong></div>
        <div class="p-card"><span>بانتظار الربط</span><strong>{{ awaiting() }}</strong></div>
        <div class="p-card"><span>آخر رمز مرفوض</span><strong>{{ when(status()?.['last_rejected_at']) }}</strong></div>
      </div>
      <div class="p-card">
        <h2>اختبار الاتصال</h2>
        @if (countdown() !== null) {
          <p data-testid="setup-test-running">ننتظر إشعاراً… {{ countdown() }} ثانية</p>
          <button type="button" class="btn" data-testid="setup-test-stop" (click)="stopTest()">إيقاف</button>
        } @else {
          <button type="button" class="btn btn--primary" data-testid="setup-test" (click)="startTest()">اختبار الاتصال (60 ثانية)</button>
        }
        @if (testResult(); as r) {
          <p [class]="r.ok ? 'p-ok' : 'p-error'" data-testid="setup-test-result">{{ r.text }}</p>
          @if (!r.ok) { <p class="p-note">تحقّق من تفعيل التدفق في Automate ومن إذن قراءة الإشعارات ومن اتصال الهاتف بالإنترنت.</p> }
          @if (r.note; as n) { <p class="p-note" data-testid="setup-test-note">{{ n['title'] }} — {{ n['text'] }}</p> }
        }
      </div>
      <div class="p-card">
        <h2>جهاز جديد</h2>
        <kit-form-field label="اسم الجهاز" [required]="true">
          <input class="k-input" data-testid="setup-label" placeholder="هاتف المالك" [value]="label()" (input)="label.set($any($event.target).value)" />
        </kit-form-field>
        @if (error()) { <p class="p-error" role="alert" data-testid="setup-error">{{ error() }}</p> }
        <button type="button" class="btn btn--primary" data-testid="setup-create" [disabled]="busy()" (click)="create()">إنشاء رمز الجهاز</button>
        @if (made(); as m) {
          <div class="p-card p-card--notice" data-testid="setup-once">
            <strong>الرمز يُعرض الآن ولا يعود</strong>
            <p dir="ltr" data-testid="setup-ingest">{{ m['ingest_url_once'] }}</p>
            <button type="button" class="btn btn--small" data-testid="setup-copy" (click)="copy(m['ingest_url_once'])">نسخ الرابط</button>
            @if (qr()) { <img [src]="qr()" alt="رمز QR للجهاز" width="180" height="180" data-testid="setup-qr" /> }
            <p class="p-note">الرمز يكتب الإشعارات فقط ولا يقرأ شيئاً.</p>
          </div>
        }
      </div>
      <table class="kit-plain-table" data-testid="setup-sources">
        <thead><tr><th>الجهاز</th><th>الحالة</th><th>آخر إرسال</th><th>آخر محاولة مرفوضة</th><th></th></tr></thead>
        <tbody>
          @for (s of sources(); track s['id']) {
            <tr [attr.data-testid]="'source-' + s['id']"><td>{{ s['label'] }}</td><td>{{ s['is_active'] ? 'فعّال' : 'مسحوب' }}</td>
              <td>{{ when(s['last_seen_at']) }}</td><td>{{ when(s['last_rejected_at']) }}</td>
              <td>@if (s['is_active']) { <button type="button" class="btn btn--small" [attr.data-testid]="'source-revoke-' + s['id']" (click)="revoke(s)">سحب الرمز</button> }</td></tr>
          } @empty { <tr><td colspan="5" class="p-note">لا أجهزة بعد.</td></tr> }
        </tbody>
      </table>
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/records.css', './banking.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BankAlertsSetupComponent {
  private readonly data = inject(BankingData);
  private readonly settings = inject(StoreSettingsService);
  private readonly confirmer = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  private readonly feed = inject(LiveFeedService);
  protected readonly screen = new OnlineScreen(() => this.load());
  protected readonly status = signal<Row | null>(null);
  protected readonly sources = signal<Row[]>([]);
  protected readonly label = signal('');
  protected readonly made = signal<Row | null>(null);
  protected readonly qr = signal<string | null>(null);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly countdown = signal<number | null>(null);
  protected readonly testResult = signal<{ ok: boolean; text: string; note?: Row } | null>(null);
  private timer: ReturnType<typeof setInterval> | null = null;
  private testBefore: string | null = null;

  constructor() {
    const sub = this.feed.syncEvents$.pipe(filter((e) => e.model === 'BankNotification' && e.action === 'created')).subscribe((e) => {
      if (this.countdown() !== null) void this.arrived(e.id);
    });
    inject(DestroyRef).onDestroy(() => { sub.unsubscribe(); this.clearTimer(); const q = this.qr(); if (q) URL.revokeObjectURL(q); });
    void this.load();
  }

  protected lastReceived(): unknown {
    return (this.status()?.['notifications'] as Row | undefined)?.['last_received_at'] ?? null;
  }

  protected awaiting(): unknown {
    return (this.status()?.['notifications'] as Row | undefined)?.['awaiting_link'] ?? 0;
  }

  protected activeCount(): number {
    return this.sources().filter((s) => s['is_active']).length;
  }

  async load(): Promise<void> {
    await this.screen.run(async () => {
      const s = await this.data.setup();
      this.status.set(s);
      this.sources.set((s['sources'] as Row[] | undefined) ?? []);
    }, (e) => this.error.set(refusalText(e, 'تعذّر تحميل الضبط.')));
  }

  protected when(v: unknown): string {
    return v ? formatDateTime(v, this.settings.regionalSettings()) : '—';
  }

  async create(): Promise<void> {
    if (this.busy()) return;
    if (!this.label().trim()) { this.error.set('سمِّ الجهاز أولاً — «هاتف المالك» مثلاً.'); return; }
    this.busy.set(true);
    this.error.set(null);
    try {
      const m = await this.data.createSource(this.label().trim());
      this.made.set(m);
      this.label.set('');
      this.qr.set(await this.data.image(`banking/sources/${encodeURIComponent(String(m['id']))}/qr/`).catch(() => null));
      void this.load();
    } catch (e) {
      this.error.set(refusalText(e, 'تعذّر إنشاء الجهاز.'));
    } finally {
      this.busy.set(false);
    }
  }

  protected async copy(text: unknown): Promise<void> {
    await globalThis.navigator?.clipboard?.writeText(String(text ?? '')).catch(() => undefined);
    this.notices.success('نُسخ الرابط — الصقه في كتلة HTTP request داخل Automate.');
  }

  protected async revoke(s: Row): Promise<void> {
    const a = await this.confirmer.ask({ title: 'سحب رمز الجهاز', message: 'سيتوقّف هذا الهاتف عن إرسال الإشعارات فوراً. وما وصل منه قبل ذلك يبقى.', confirmLabel: 'سحب الرمز' });
    if (a.choice !== 'confirm') return;
    try {
      await this.data.revokeSource(s['id']);
      this.notices.success('سُحب الرمز.');
      void this.load();
    } catch {
      this.notices.error('تعذّر سحب الرمز.');
    }
  }

  // ---- the connection test ----

  protected startTest(): void {
    this.testBefore = String(this.lastReceived() ?? '') || null;
    this.testResult.set(null);
    this.countdown.set(TEST_SECONDS);
    this.clearTimer();
    this.timer = setInterval(() => void this.tick(), 1000);
  }

  protected stopTest(): void {
    this.clearTimer();
    this.countdown.set(null);
  }

  private clearTimer(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  private async tick(): Promise<void> {
    const left = (this.countdown() ?? 0) - 1;
    if (left <= 0) {
      this.clearTimer();
      const s = await this.data.setup().catch(() => null);
      if (this.countdown() === null) return;
      this.countdown.set(null);
      this.testResult.set(testArrived(this.testBefore, s as never) ? { ok: true, text: 'وصل إشعار جديد بنجاح — الجسر يعمل كما يجب!' } : { ok: false, text: 'لم يصل أي إشعار خلال 60 ثانية' });
      return;
    }
    this.countdown.set(left);
    if ((TEST_SECONDS - left) % POLL_EVERY === 0) {
      const s = await this.data.setup().catch(() => null);
      if (this.countdown() !== null && testArrived(this.testBefore, s as never)) void this.arrived(null);
    }
  }

  private async arrived(id: string | null): Promise<void> {
    this.clearTimer();
    this.countdown.set(null);
    const note = id ? await this.data.notification(id).catch(() => undefined) : undefined;
    this.testResult.set({ ok: true, text: 'وصل إشعار جديد بنجاح — الجسر يعمل كما يجب!', note });
    void this.load();
  }
}
