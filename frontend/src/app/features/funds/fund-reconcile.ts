import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { formatAmount } from '../../core/regional/amount-format';
import { formatCalendarDate, formatDateTime } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { isNetworkFailure, KitDateInput, KitForm, KitFormField, KitSubmit, OfflineGate, ReloadWhenBack } from '../../shared';
import { FundsData } from './funds-data';
import { keptTicks, readActualBalance, reconSummary } from './reconcile-rules';
import { signedText } from './reconciliation-texts';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Row = Record<string, unknown>;

/** Reconciling a fund with what is really in the drawer or on the bank statement, by total or by lines (online only). */
@Component({
  selector: 'app-fund-reconcile',
  imports: [MoneyPipe, KitDateInput, KitFormField, OfflineGate, KitSubmit, KitForm],
  template: `
    @if (gate()) { <app-offline-gate (retry)="back.retry()" /> } @else {
      <section class="p-screen" data-testid="fund-reconcile" kitForm>
        <header class="p-head"><h1>مطابقة الصندوق: {{ preview()?.['fund_name'] }}</h1></header>
        @if (warning()) { <div class="k-alert k-alert--warning" role="alert" data-testid="recon-warning">{{ warning() }}</div> }
        @if (!canPreview()) { <p class="p-note">تحتاج صلاحية المطابقة لعرض المعاينة؛ السجلّ أدناه للاطلاع.</p> }
        @if (preview(); as p) {
          <div class="p-card">
            <div class="p-row">
              <div class="p-seg" role="group">
                <button type="button" [attr.aria-pressed]="!asOf()" (click)="setMoment(null)">حتى الآن</button>
                <button type="button" [attr.aria-pressed]="!!asOf()" (click)="setMoment(today())">حتى نهاية يوم</button>
              </div>
              @if (asOf(); as day) { <kit-date-input [value]="day" [min]="minDay()" (valueChange)="setMoment($event)" /> }
            </div>
            <div class="p-summary">
              <div class="p-card"><span>رصيد أول الفترة</span><strong>{{ p['opening_balance'] | money }}</strong></div>
              <div class="p-card"><span>وارد الفترة</span><strong>{{ p['period_in'] | money }}</strong></div>
              <div class="p-card"><span>صادر الفترة</span><strong>{{ p['period_out'] | money }}</strong></div>
              <div class="p-card"><span>رصيد النظام</span><strong data-testid="recon-system">{{ p['system_balance'] | money }}</strong></div>
            </div>
            <kit-form-field label="الرصيد الفعلي" [required]="true">
              <input class="k-input" inputmode="decimal" data-testid="recon-actual" [value]="actualText()" (input)="actualText.set($any($event.target).value)" />
            </kit-form-field>
            <div class="p-seg" role="group">
              <button type="button" data-testid="recon-total" [attr.aria-pressed]="method() === 'total'" (click)="method.set('total')">بالمجمل</button>
              <button type="button" data-testid="recon-lines" [attr.aria-pressed]="method() === 'lines'" (click)="method.set('lines')">بالحركات</button>
            </div>
            @if (method() === 'lines') {
              <div class="p-row"><button type="button" class="btn btn--small" data-testid="recon-tick-all" (click)="tickAll(true)">تعليم الكل</button>
                <button type="button" class="btn btn--small" (click)="tickAll(false)">إلغاء التعليم</button></div>
            }
            <table class="kit-plain-table" data-testid="recon-lines-table"><tbody>
              @for (l of lines(); track l['id']) {
                <tr><td>@if (method() === 'lines') { <input type="checkbox" [attr.data-testid]="'recon-tick-' + l['id']" [checked]="ticked().has(str(l['id']))" (change)="tick(str(l['id']), $any($event.target).checked)" /> }</td>
                  <td>{{ when(l['date']) }}</td><td>{{ l['description'] }}</td><td class="num">{{ signed(l['signed_amount']) }}</td></tr>
              }
            </tbody></table>
            @if (summary(); as s) {
              <p data-testid="recon-difference">الفرق: {{ signed(s.difference) }} @if (method() === 'lines') { — المتوقَّع {{ s.expected | money }} @if (s.explained) { (مفسَّر) } }</p>
            }
            <kit-form-field label="ملاحظة" [required]="!!summary()?.needsNote">
              <input class="k-input" data-testid="recon-note" [value]="note()" (input)="note.set($any($event.target).value)" />
            </kit-form-field>
            @if (error()) { <p class="p-error" role="alert" data-testid="recon-error">{{ error() }}</p> }
            <button type="button" class="btn btn--primary" data-testid="recon-submit" [disabled]="busy() || !summary() || (summary()!.needsNote && !note().trim())" kitSubmit (kitSubmit)="submit()">تأكيد المطابقة</button>
          </div>
        }
        <div class="p-card"><h2>سجل المطابقات</h2>
          <table class="kit-plain-table" data-testid="recon-history"><tbody>
            @for (r of history(); track r['id']) {
              <tr><td>{{ when(r['as_of']) }}</td><td class="num">{{ r['system_balance'] | money }}</td><td class="num">{{ r['actual_balance'] | money }}</td>
                <td>{{ r['is_voided'] ? 'مُبطَلة' : '' }}</td>
                <td>@if (!r['is_voided'] && str(r['id']) === lastActive()) { <button type="button" class="btn btn--small" data-testid="recon-void" (click)="voidLast(r)">إبطال المطابقة</button> }</td></tr>
            }
          </tbody></table></div>
      </section>
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', './funds.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FundReconcileComponent {
  private readonly id = inject(ActivatedRoute).snapshot.paramMap.get('id') ?? '';
  private readonly data = inject(FundsData);
  private readonly router = inject(Router);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly back = new ReloadWhenBack(() => this.load());
  protected readonly preview = signal<Row | null>(null);
  protected readonly history = signal<Row[]>([]);
  protected readonly lastActive = signal<string | null>(null);
  protected readonly gate = signal(false);
  protected readonly asOf = signal<string | null>(null);
  protected readonly actualText = signal('');
  protected readonly method = signal<'total' | 'lines'>('total');
  protected readonly ticked = signal<Set<string>>(new Set());
  protected readonly note = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly warning = signal<string | null>(null);
  protected readonly lines = computed(() => (this.preview()?.['lines'] as Row[] | undefined) ?? []);
  protected readonly summary = computed(() => {
    const p = this.preview();
    return p ? reconSummary(p, readActualBalance(this.actualText()), this.method(), this.ticked()) : null;
  });
  protected readonly minDay = computed(() => String((this.preview()?.['previous'] as Row | null)?.['as_of'] ?? '').slice(0, 10));
  protected readonly str = (v: unknown) => String(v);
  protected readonly signed = signedText;

  constructor() {
    void this.load();
  }

  protected canPreview(): boolean {
    this.auth.currentUser();
    return this.auth.can('funds.reconcile');
  }

  protected today(): string {
    return new Intl.DateTimeFormat('en-CA', { timeZone: this.settings.regionalSettings().timezone || 'UTC' }).format(new Date());
  }

  async load(): Promise<void> {
    try {
      if (this.canPreview()) this.preview.set(await this.data.preview(this.id, this.asOf()));
      const h = await this.data.history(this.id);
      this.history.set(h.results ?? []);
      this.lastActive.set(h.last_active_id === null || h.last_active_id === undefined ? null : String(h.last_active_id));
      this.gate.set(false);
      this.back.note(false);
    } catch (e) {
      if (isNetworkFailure(e)) { this.gate.set(true); this.back.note(true); } else this.error.set(fieldText(errorBody(e), 'error') ?? fieldText(errorBody(e), 'as_of') ?? 'تعذّر تحميل المعاينة.');
    }
  }

  protected setMoment(day: string | null): void {
    this.asOf.set(day);
    void this.load();
  }

  protected tick(id: string, on: boolean): void {
    this.ticked.update((s) => { const n = new Set(s); if (on) n.add(id); else n.delete(id); return n; });
  }

  protected tickAll(on: boolean): void {
    this.ticked.set(on ? new Set(this.lines().map((l) => String(l['id']))) : new Set());
  }

  protected when(v: unknown): string {
    return v ? formatDateTime(v, this.settings.regionalSettings()) : 'حتى الآن';
  }

  async submit(): Promise<void> {
    const p = this.preview();
    const s = this.summary();
    if (this.busy() || !p || !s || (s.needsNote && !this.note().trim())) return;
    const moment = this.asOf() ? `حتى نهاية يوم ${formatCalendarDate(this.asOf(), this.settings.regionalSettings())}` : 'حتى الآن';
    const actual = readActualBalance(this.actualText())!;
    const answer = await this.confirm.ask({
      title: 'تأكيد المطابقة', confirmLabel: 'تأكيد المطابقة',
      message: s.difference.replace(/^-/, '') === '0.00' ? 'الرصيد الفعلي يساوي رصيد النظام.' : `الفرق ${signedText(s.difference)} سيُسجَّل كما هو.`,
      rows: [{ label: 'الصندوق', value: String(p['fund_name'] ?? '') }, { label: 'اللحظة', value: moment },
        { label: 'رصيد النظام', value: formatAmount(p['system_balance'], this.settings.regionalSettings()) }, { label: 'الرصيد الفعلي', value: formatAmount(actual, this.settings.regionalSettings()) }],
    });
    if (answer.choice !== 'confirm') return;
    this.busy.set(true);
    this.error.set(null);
    try {
      const refs = this.lines().map((l) => String(l['id']));
      await this.data.reconcile(this.id, {
        as_of: this.asOf() ?? '', actual_balance: actual, method: this.method(), ...(this.method() === 'lines' ? { matched: [...this.ticked()] } : {}),
        note: this.note().trim(), expected_system_balance: p['system_balance'], expected_refs: refs,
      });
      this.notices.success(`تمّت مطابقة «${String(p['fund_name'] ?? '')}» ${moment}.`);
      void this.router.navigate(['/funds', this.id, 'statement']);
    } catch (e) {
      const body = errorBody(e);
      const status = (e as { status?: number } | null)?.status;
      if (status === 409 && body['preview'] && typeof body['preview'] === 'object') {
        const fresh = body['preview'] as Row;
        this.ticked.set(keptTicks(this.ticked(), fresh));
        this.preview.set(fresh);
        this.warning.set(fieldText(body, 'error') ?? 'تغيّرت حركات الصندوق — راجِع المعاينة.');
      } else if (isNetworkFailure(e)) {
        this.gate.set(true);
        this.back.note(true);
      } else this.error.set(fieldText(body, 'error') ?? 'تعذّر حفظ المطابقة.');
    } finally {
      this.busy.set(false);
    }
  }

  protected async voidLast(r: Row): Promise<void> {
    const a = await this.confirm.ask({ title: 'إبطال المطابقة', inputPlaceholder: 'سبب الإبطال', inputRequired: true, confirmLabel: 'إبطال المطابقة' });
    if (a.choice !== 'confirm' || !a.input.trim()) return;
    try {
      await this.data.voidReconciliation(this.id, String(r['id']), a.input.trim());
      this.notices.success('أُبطلت المطابقة.');
      void this.load();
    } catch (e) {
      this.notices.error(fieldText(errorBody(e), 'error') ?? 'تعذّر الإبطال.');
    }
  }
}
