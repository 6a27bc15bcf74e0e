import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { KitFormField, OfflineGate } from '../../shared';
import { FundService } from '../../domain/funds/fund.service';
import { FundRow } from '../../domain/funds/fund-row';
import { ibanGroups } from '../funds/bank-directory';
import { channelError } from './alert-rules';
import { BankingData, refusalText } from '../../domain/banking/banking-data';
import { OnlineScreen } from './online-screen';
import { BankLogo } from '../funds/bank-logo';

type Row = Record<string, unknown>;
interface ChannelForm { id: unknown; kind: 'wallet' | 'bank'; provider_name: string; account_holder: string; phone: string; account_number: string; iban: string; instructions: string; fund: string; is_visible: boolean }
const FIELDS = ['provider_name', 'account_holder', 'phone', 'account_number', 'iban', 'instructions'] as const;
const LABELS: Record<(typeof FIELDS)[number], string> = { provider_name: 'اسم المحفظة أو البنك', account_holder: 'اسم صاحب الحساب', phone: 'رقم الجوال', account_number: 'رقم الحساب', iban: 'الإيبان', instructions: 'تعليمات للزبون' };
const blank = (): ChannelForm => ({ id: null, kind: 'wallet', provider_name: '', account_holder: '', phone: '', account_number: '', iban: '', instructions: '', fund: '', is_visible: true });

/** The wallets and bank accounts clients see in their statement link to pay through (online only). */
@Component({
  selector: 'app-payment-channels',
  imports: [OfflineGate, KitFormField, BankLogo],
  template: `
    @if (screen.gate()) { <app-offline-gate (retry)="screen.retry()" /> } @else {
      <div class="p-row"><button type="button" class="btn btn--primary" data-testid="channel-new" (click)="edit(null)">طريقة دفع جديدة</button></div>
      @if (form(); as f) {
        <div class="p-card" data-testid="channel-form">
          <div class="p-seg" role="group">
            <button type="button" data-testid="channel-kind-wallet" [attr.aria-pressed]="f.kind === 'wallet'" (click)="patch({ kind: 'wallet' })">محفظة إلكترونية</button>
            <button type="button" data-testid="channel-kind-bank" [attr.aria-pressed]="f.kind === 'bank'" (click)="patch({ kind: 'bank' })">حساب بنكي</button>
          </div>
          @for (k of fields; track k) {
            <kit-form-field [label]="labels[k]" [error]="fieldErrors()[k] ?? null">
              <input class="k-input" [attr.data-testid]="'channel-' + k" [value]="f[k]" (input)="setField(k, $any($event.target).value)" />
            </kit-form-field>
          }
          <kit-form-field label="الصندوق الذي تُسجَّل فيه الدفعات" hint="بلا صندوق: يُختار عند الاعتماد">
            <select class="k-input" (change)="patch({ fund: $any($event.target).value })"><option value="">—</option>
              @for (x of funds(); track x.id) { <option [value]="x.id" [selected]="x.id === f.fund">{{ x.fund_name }}</option> }</select>
          </kit-form-field>
          <label><input type="checkbox" [checked]="f.is_visible" (change)="patch({ is_visible: $any($event.target).checked })" /> تظهر للزبائن (أطفئها لإيقافها مؤقتاً دون حذف)</label>
          @if (error()) { <p class="p-error" role="alert" data-testid="channel-error">{{ error() }}</p> }
          <div class="p-actions"><button type="button" class="btn btn--primary" data-testid="channel-save" [disabled]="busy()" (click)="save()">حفظ</button>
            <button type="button" class="btn" (click)="form.set(null)">إلغاء</button></div>
        </div>
      }
      <div class="p-cards" data-testid="channels-list">
        @for (c of rows(); track c['id']) {
          <article class="p-card" [attr.data-testid]="'channel-' + c['id']">
            <app-bank-logo [name]="str(c['provider_name'])" [size]="24" /> <strong>{{ c['provider_name'] }}</strong> <span class="p-badge">{{ c['kind_label'] }}</span> @if (!c['is_visible']) { <span class="p-badge">مخفية</span> }
            @if (c['account_holder']) { <p>{{ c['account_holder'] }}</p> }
            @if (c['iban']) { <p dir="ltr">{{ iban(c['iban']) }}</p> }
            @if (c['account_number']) { <p dir="ltr">{{ c['account_number'] }}</p> }
            @if (c['phone']) { <p dir="ltr">{{ c['phone'] }}</p> }
            @if (c['fund_name']) { <p class="p-note">يُسجَّل في: {{ c['fund_name'] }}</p> }
            <div class="p-actions">
              <button type="button" class="btn btn--small" (click)="toggle(c)">{{ c['is_visible'] ? 'إخفاء' : 'إظهار' }}</button>
              <button type="button" class="btn btn--small" (click)="edit(c)">تعديل</button>
              <button type="button" class="btn btn--small btn--danger" [attr.data-testid]="'channel-delete-' + c['id']" (click)="remove(c)">حذف</button>
            </div>
          </article>
        } @empty { <p class="p-card p-note">لا طرق دفع بعد.</p> }
      </div>
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/records.css', './banking.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PaymentChannelsComponent {
  protected readonly str = (v: unknown) => String(v ?? '');
  private readonly data = inject(BankingData);
  private readonly fundService = inject(FundService);
  private readonly confirmer = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  protected readonly screen = new OnlineScreen(() => this.load());
  protected readonly fields = FIELDS;
  protected readonly labels = LABELS;
  protected readonly rows = signal<Row[]>([]);
  protected readonly funds = signal<FundRow[]>([]);
  protected readonly form = signal<ChannelForm | null>(null);
  protected readonly fieldErrors = signal<Partial<Record<string, string>>>({});
  protected readonly error = signal<string | null>(null);
  protected readonly busy = signal(false);
  protected readonly iban = (v: unknown) => ibanGroups(String(v ?? ''));

  constructor() {
    this.fundService.getFunds().then((f) => this.funds.set(f.filter((x) => x.is_active !== false))).catch(() => undefined);
    void this.load();
  }

  async load(): Promise<void> {
    await this.screen.run(async () => this.rows.set(await this.data.channels()), (e) => this.error.set(refusalText(e, 'تعذّر تحميل طرق الدفع.')));
  }

  protected edit(c: Row | null): void {
    this.fieldErrors.set({});
    this.error.set(null);
    this.form.set(c ? { ...blank(), ...Object.fromEntries(Object.entries(c).map(([k, v]) => [k, v ?? ''])), fund: c['fund'] ? String(c['fund']) : '', is_visible: c['is_visible'] !== false } as ChannelForm : blank());
  }

  protected setField(k: (typeof FIELDS)[number], value: string): void {
    this.patch({ [k]: value } as Partial<ChannelForm>);
  }

  protected patch(p: Partial<ChannelForm>): void {
    this.form.update((f) => (f ? { ...f, ...p } : f));
  }

  async save(): Promise<void> {
    const f = this.form();
    if (!f || this.busy()) return;
    const problem = channelError(f);
    if (problem) { this.error.set(problem); return; }
    this.busy.set(true);
    this.error.set(null);
    this.fieldErrors.set({});
    const { id, ...fields } = f;
    try {
      await this.data.saveChannel(id || null, { ...fields, fund: fields.fund || null });
      this.notices.success('حُفظت طريقة الدفع');
      this.form.set(null);
      void this.load();
    } catch (e) {
      const body = errorBody(e);
      const errors: Record<string, string> = {};
      for (const k of [...FIELDS, 'kind', 'fund']) { const t = fieldText(body, k); if (t) errors[k] = t; }
      this.fieldErrors.set(errors);
      if (!Object.keys(errors).length) this.error.set(refusalText(e, 'تعذّر الحفظ'));
    } finally {
      this.busy.set(false);
    }
  }

  protected async toggle(c: Row): Promise<void> {
    try {
      await this.data.saveChannel(c['id'], { is_visible: !c['is_visible'] });
      void this.load();
    } catch (e) {
      this.notices.error(refusalText(e, 'تعذّر الحفظ'));
    }
  }

  protected async remove(c: Row): Promise<void> {
    if (!(await this.confirmer.askDelete({ title: 'حذف طريقة الدفع', message: 'ستختفي من روابط الزبائن.', deleting: String(c['provider_name'] ?? '') }))) return;
    try {
      await this.data.deleteChannel(c['id']);
      this.notices.success('حُذفت');
      void this.load();
    } catch {
      this.notices.error('تعذّر الحذف');
    }
  }
}
