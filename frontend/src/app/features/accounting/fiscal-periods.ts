import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { Period } from '../../domain/accounting/accounting-types';
import { refusalText } from './accounting-errors';
import { STATE_LABELS, groupPeriods, monthOf, newPeriodError } from './period-rules';
import { KitDateInput, KitForm, KitSubmit } from '../../shared';

const SERVER_TEXT = ['error', 'detail'];

/** Accounting periods by year: create, edit bounds, close, lock for good, reopen. */
@Component({
  selector: 'app-fiscal-periods',
  imports: [KitDateInput, OfflineGate, KitSubmit, KitForm],
  template: `
    <section class="p-screen" dir="rtl" data-testid="periods">
      <header class="p-head">
        <div class="p-head__text"><h1>الفترات المالية والإقفال</h1><p>الفترة المفتوحة تقبل المستندات والقيود؛ المقفلة تمنع أي تغيير مؤرخ داخلها ويمكن إعادة فتحها لمن يملك الصلاحية؛ المقفلة نهائياً لا تُفتح أبداً.</p></div>
        <span class="spacer"></span>
        @if (manage()) { <button type="button" class="btn btn--primary" data-testid="period-new" (click)="startNew()">+ فترة جديدة</button> }
      </header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (loadError()) {
        <div class="k-alert k-alert--error">{{ loadError() }} <button type="button" class="btn btn--small" (click)="load()">إعادة المحاولة</button></div>
      } @else {
        @if (form(); as f) {
          <div class="p-card a-inline" data-testid="period-form" kitForm>
            <strong>{{ f.id ? 'تعديل حدود الفترة' : 'فترة جديدة' }}</strong>
            <label class="a-inline">من <kit-date-input testId="period-start" [value]="f.start" (valueChange)="form.set({ id: f.id, start: $event, end: f.end })" /></label>
            <label class="a-inline">إلى <kit-date-input testId="period-end" [value]="f.end" (valueChange)="form.set({ id: f.id, start: f.start, end: $event })" /></label>
            <button type="button" class="btn btn--primary" data-testid="period-save" [disabled]="busy()" kitSubmit (kitSubmit)="saveForm()">حفظ</button>
            <button type="button" class="btn" (click)="form.set(null)">إلغاء</button>
            @if (formError()) { <span class="a-bad" data-testid="period-error">{{ formError() }}</span> }
          </div>
        }
        @for (y of years(); track y.year) {
          <div class="p-card a-year" data-testid="period-year">
            <h3>{{ y.year }} <span class="a-muted">مفتوحة {{ y.open }} · مقفلة {{ y.closed }} · نهائية {{ y.locked }}</span></h3>
            <table class="kit-plain-table">
              <thead><tr><th>من</th><th>إلى</th><th>الحالة</th><th>أُقفلت</th><th></th></tr></thead>
              <tbody>
                @for (p of y.periods; track p.id) {
                  <tr data-testid="period-row" [attr.data-start]="p.start_date">
                    <td>{{ p.start_date }}</td><td>{{ p.end_date }}</td>
                    <td><span [class]="'a-state a-state--' + p.state" data-testid="period-state">{{ stateLabel(p) }}</span></td>
                    <td class="a-muted">{{ p.closed_at ? date(p.closed_at) : '' }} {{ p.closed_by ?? '' }}</td>
                    <td class="p-actions">
                      @if (manage()) {
                        @if (p.state === 'open') {
                          <button type="button" class="btn btn--small" data-testid="period-edit" (click)="form.set({ id: p.id, start: p.start_date, end: p.end_date }); formError.set(null)">تعديل</button>
                          <button type="button" class="btn btn--small" data-testid="period-close" [disabled]="busy()" (click)="close(p, false)">إقفال الفترة</button>
                        }
                        @if (p.state !== 'locked') { <button type="button" class="btn btn--small btn--danger" data-testid="period-lock" [disabled]="busy()" (click)="close(p, true)">قفل نهائي</button> }
                        @if (p.state === 'closed') { <button type="button" class="btn btn--small" data-testid="period-reopen" [disabled]="busy()" (click)="reopen(p)">إعادة فتح</button> }
                      }
                    </td>
                  </tr>
                }
              </tbody>
            </table>
          </div>
        } @empty { <p class="a-muted">لا توجد فترات محاسبية بعد.</p> }
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css', './accounting.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FiscalPeriodsComponent {
  private readonly service = inject(AccountingService);
  private readonly reach = inject(ReachabilityService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly auth = inject(AuthService);
  protected readonly screen = new FallbackScreen<Period[]>(() => this.load());
  protected readonly years = computed(() => groupPeriods(this.screen.data() ?? []));
  protected readonly loadError = signal<string | null>(null);
  protected readonly form = signal<{ id: Period['id'] | null; start: string; end: string } | null>(null);
  protected readonly formError = signal<string | null>(null);
  protected readonly busy = signal(false);
  protected readonly manage = computed(() => this.auth.hasPermission('accounting.manage_periods'));

  constructor() {
    void this.load();
  }

  async load(): Promise<void> {
    this.loadError.set(null);
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      this.screen.show({ data: await this.service.periods(), fromCache: false, savedAt: null });
    } catch (e) {
      if (!this.screen.failed(e)) this.loadError.set(refusalText(e, ['detail'], 'تعذّر تحميل الفترات المحاسبية.'));
    }
  }

  protected stateLabel(p: Period): string {
    return STATE_LABELS[p.state] ?? p.state;
  }

  protected date(v: string): string {
    return this.formats.formatDate(v);
  }

  protected startNew(): void {
    const m = monthOf(this.service.shopToday());
    this.formError.set(null);
    this.form.set({ id: null, start: m.start, end: m.end });
  }

  /** Runs one write at a time: a second click while one is on its way does nothing. */
  private async once(write: () => Promise<void>): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      await write();
    } finally {
      this.busy.set(false);
    }
  }

  protected saveForm(): Promise<void> {
    return this.once(async () => {
      const f = this.form();
      if (!f) return;
      const invalid = newPeriodError(f.start, f.end);
      if (invalid) return void this.formError.set(f.id === null ? invalid : 'تحقّق من صحة تواريخ الفترة.');
      try {
        if (f.id === null) await this.service.createPeriod(f.start, f.end);
        else await this.service.editPeriod(f.id, f.start, f.end);
        this.notices.success(f.id === null ? 'تمت إضافة الفترة المحاسبية بنجاح.' : 'تم تحديث حدود الفترة.');
        this.form.set(null);
        await this.load();
      } catch (e) {
        this.formError.set(f.id === null ? refusalText(e, SERVER_TEXT, 'تعذّر إنشاء الفترة المحاسبية.', true) : refusalText(e, SERVER_TEXT, 'تعذّر تعديل الفترة.', true));
      }
    });
  }

  protected close(p: Period, final: boolean): Promise<void> {
    return this.once(async () => {
      const answer = await this.confirm.ask(final
        ? { title: 'قفل نهائي', message: `الفترة ${p.start_date} – ${p.end_date} لن يمكن إعادة فتحها أبداً بعد القفل النهائي.`, type: 'error', confirmLabel: 'قفل نهائي' }
        : { title: 'إقفال الفترة', message: `تُمنع أي تغييرات مؤرخة بين ${p.start_date} و${p.end_date}.`, type: 'warning', confirmLabel: 'إقفال الفترة' });
      if (answer.choice !== 'confirm') return;
      try {
        await this.service.closePeriod(p.id, final);
        this.notices.success(final ? 'تم القفل النهائي للفترة.' : 'تم إقفال الفترة بنجاح.');
        await this.load();
      } catch (e) {
        this.notices.error(refusalText(e, SERVER_TEXT, 'تعذّر إقفال الفترة.', true));
      }
    });
  }

  protected reopen(p: Period): Promise<void> {
    return this.once(async () => {
      const answer = await this.confirm.ask({ title: 'إعادة فتح الفترة', message: `${p.start_date} – ${p.end_date}`, inputPlaceholder: 'السبب (اختياري)', confirmLabel: 'إعادة فتح' });
      if (answer.choice !== 'confirm') return;
      try {
        await this.service.reopenPeriod(p.id, answer.input);
        this.notices.success('تمت إعادة فتح الفترة بنجاح.');
        await this.load();
      } catch (e) {
        this.notices.error(refusalText(e, SERVER_TEXT, 'تعذّر إعادة فتح الفترة.', true));
      }
    });
  }
}
