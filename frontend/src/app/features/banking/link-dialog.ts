import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { ClientService } from '../../domain/clients/client.service';
import { FundRow } from '../../domain/funds/fund-row';
import { KitDialogFrame, KitFormField } from '../../shared';
import { BankingData, refusalText } from '../../domain/banking/banking-data';
import { LinkTarget, linkBody, linkFund, linkFunds } from './alert-rules';

type Row = Record<string, unknown>;

/** Linking a bank notification to the books: a deposit into a bank fund, or a client's payment. */
@Component({
  selector: 'app-bank-alert-link',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame title="ربط الإشعار بقيد" testId="bank-alert-link">
      <p class="p-note">{{ note['text'] }}</p>
      <div class="p-seg" role="group">
        <button type="button" data-testid="link-deposit" [attr.aria-pressed]="target() === 'deposit'" (click)="choose('deposit')">إيداع في صندوق</button>
        <button type="button" data-testid="link-client" [attr.aria-pressed]="target() === 'client_payment'" (click)="choose('client_payment')">تسديد زبون</button>
      </div>
      @if (target() === 'client_payment') {
        <kit-form-field label="الزبون" [required]="true">
          <input class="k-input" data-testid="link-client-search" [value]="clientText()" (input)="find($any($event.target).value)" />
          @if (clients().length) {
            <ul class="b-picks">@for (c of clients(); track c['id']) {
              <li><button type="button" class="btn btn--small" [attr.data-testid]="'link-client-' + c['id']" [attr.aria-pressed]="client() === str(c['id'])" (click)="pick(c)">{{ c['client_name'] ?? c['name'] }}</button></li>
            }</ul>
          }
        </kit-form-field>
      }
      <kit-form-field label="الصندوق" [required]="true">
        <select class="k-input" data-testid="link-fund" (change)="fund.set($any($event.target).value)">
          @for (f of offered(); track f.id) { <option [value]="f.id" [selected]="f.id === fund()">{{ f.fund_name }}</option> }
        </select>
      </kit-form-field>
      <kit-form-field label="المبلغ" [required]="true" hint="المبلغ مُستخرَجٌ من النصّ افتراضاً — راجعه قبل التأكيد؛ التحليل رأيٌ لا يقين.">
        <input class="k-input" inputmode="decimal" data-testid="link-amount" [value]="amount()" (input)="amount.set($any($event.target).value)" />
      </kit-form-field>
      <kit-form-field label="ملاحظة"><input class="k-input" [value]="memo()" (input)="memo.set($any($event.target).value)" /></kit-form-field>
      @if (error()) { <p class="p-error" role="alert" data-testid="link-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="link-save" [disabled]="busy()" (click)="save()">ربط وتسجيل</button>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/records.css', './banking.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BankAlertLinkDialog {
  protected readonly ref = inject(DialogRef);
  private readonly input = inject<{ note: Row; funds: FundRow[] }>(DIALOG_DATA);
  protected readonly note = this.input.note;
  private readonly data = inject(BankingData);
  private readonly clientsService = inject(ClientService);
  private readonly notices = inject(NoticeService);
  protected readonly target = signal<LinkTarget>('deposit');
  protected readonly fund = signal<string | null>(linkFund(this.input.funds, 'deposit', null));
  protected readonly amount = signal(String(this.note['amount'] ?? ''));
  protected readonly memo = signal('');
  protected readonly client = signal<string | null>(null);
  protected readonly clientText = signal(String(this.note['counterparty'] ?? ''));
  protected readonly clients = signal<Row[]>([]);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly offered = computed(() => linkFunds(this.input.funds, this.target()));
  protected readonly str = (v: unknown) => String(v);
  private searchSeq = 0;

  protected choose(t: LinkTarget): void {
    this.target.set(t);
    this.fund.set(linkFund(this.input.funds, t, this.fund()));
    if (t === 'client_payment' && !this.clients().length && this.clientText().trim()) void this.find(this.clientText());
  }

  protected async find(text: string): Promise<void> {
    this.clientText.set(text);
    this.client.set(null);
    const seq = ++this.searchSeq;
    const found = text.trim() ? await this.clientsService.searchClients(text.trim()).catch(() => []) : [];
    if (seq === this.searchSeq) this.clients.set(found.slice(0, 20));
  }

  protected pick(c: Row): void {
    this.client.set(String(c['id']));
    this.clientText.set(String(c['client_name'] ?? c['name'] ?? ''));
  }

  async save(): Promise<void> {
    if (this.busy()) return;
    const r = linkBody({ target: this.target(), client: this.client(), fund: this.fund(), amount: this.amount(), note: this.memo() });
    if ('error' in r) { this.error.set(r.error); return; }
    this.busy.set(true);
    this.error.set(null);
    try {
      const linked = await this.data.notificationAction(this.note['id'], 'link', r.body);
      this.notices.success('رُبط الإشعار وسُجّل القيد.');
      this.ref.close(linked);
    } catch (e) {
      this.error.set(refusalText(e, 'تعذّر ربط الإشعار.'));
    } finally {
      this.busy.set(false);
    }
  }
}
