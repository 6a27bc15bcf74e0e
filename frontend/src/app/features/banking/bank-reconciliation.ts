import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { formatDate, todayIn } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDateInput, OfflineGate } from '../../shared';
import { AccountingService } from '../../domain/accounting/accounting.service';
import type { Account } from '../../domain/accounting/accounting-types';
import { BookLine, autoMatch, bankAccounts, bookLines, matchMessage, reconciliationSummary, toggleMatch } from './bank-matching';
import { OnlineScreen } from './online-screen';
import { StatementLine, importStatement } from './statement-csv';
import { MoneyFixedPipe } from '../../core/regional/regional-pipes';

/** A bank statement matched against the ledger of a bank account (online only). */
@Component({
  selector: 'app-bank-reconciliation',
  imports: [MoneyFixedPipe, KitDateInput, OfflineGate],
  template: `
    @if (screen.gate()) { <app-offline-gate (retry)="screen.retry()" /> } @else {
      <section class="p-screen" data-testid="bank-reconciliation">
        <header class="p-head"><div class="p-head__text"><h1>التسوية والمطابقة البنكية</h1><p>كشف البنك مقابل دفتر حساب البنك، مع الفروق وأسبابها</p></div></header>
        @if (error()) { <p class="p-error" role="alert" data-testid="recon-bank-error">{{ error() }}</p> }
        <div class="p-row p-filters">
          <select class="k-input" aria-label="حساب البنك" data-testid="recon-bank-account" (change)="choose($any($event.target).value)">
            @for (a of accounts(); track a.id) { <option [value]="a.id" [selected]="str(a.id) === account()">{{ a.code }} — {{ a.name }}</option> }
          </select>
          <label>حتى تاريخ <kit-date-input testId="recon-bank-date" [value]="until()" (valueChange)="setUntil($event)" /></label>
          <label>رصيد كشف البنك <input class="k-input" inputmode="decimal" data-testid="recon-bank-balance" [value]="statementBalance()" (input)="statementBalance.set($any($event.target).value)" /></label>
          <label class="btn">استيراد كشف CSV <input type="file" accept=".csv,text/csv,text/plain" hidden data-testid="recon-bank-file" (change)="importFile($event)" /></label>
          <button type="button" class="btn btn--primary" data-testid="recon-bank-auto" [disabled]="!statement().length" (click)="match()">مطابقة آلية ذكية</button>
        </div>
        <div class="p-summary" data-testid="recon-bank-summary">
          <div class="p-card"><span>رصيد الدفتر</span><strong data-testid="recon-bank-book">{{ bookBalance() | moneyFixed: 2 }}</strong></div>
          <div class="p-card"><span>إيداعات بالطريق</span><strong>{{ summary().depositsInTransit | moneyFixed: 2 }}</strong></div>
          <div class="p-card"><span>مدفوعات معلّقة</span><strong>{{ summary().outstandingPayments | moneyFixed: 2 }}</strong></div>
          <div class="p-card"><span>إيداعات غير مسجّلة</span><strong>{{ summary().unrecordedCredits | moneyFixed: 2 }}</strong></div>
          <div class="p-card"><span>خصومات غير مسجّلة</span><strong>{{ summary().unrecordedDebits | moneyFixed: 2 }}</strong></div>
          <div class="p-card"><span>رصيد البنك المعدّل</span><strong data-testid="recon-bank-adjusted-bank">{{ summary().adjustedBank | moneyFixed: 2 }}</strong></div>
          <div class="p-card"><span>رصيد الدفتر المعدّل</span><strong data-testid="recon-bank-adjusted-book">{{ summary().adjustedBook | moneyFixed: 2 }}</strong></div>
          <div class="p-card"><strong data-testid="recon-bank-variance" [class]="summary().balanced ? 'p-ok' : 'p-error'">
            {{ summary().balanced ? 'متطابق (متزن) ✓' : 'فارق غير متطابق: ' + (summary().variance | moneyFixed: 2) }}</strong></div>
        </div>
        <div class="p-split">
          <div class="p-card"><h2>كشف البنك ({{ statement().length }})</h2>
            <table class="kit-plain-table" data-testid="recon-bank-statement"><tbody>
              @for (l of statement(); track l.id) {
                <tr [attr.data-testid]="'stmt-' + l.id" [class.p-row--matched]="l.is_matched">
                  <td><input type="checkbox" [checked]="l.is_matched" (change)="tick('statement', l.id)" [attr.aria-label]="'مطابقة ' + l.description" /></td>
                  <td>{{ statementDay(l.date) }}</td><td>{{ l.description }}</td><td class="num">{{ l.debit !== '0.00' ? '-' + (l.debit | moneyFixed: 2) : (l.credit | moneyFixed: 2) }}</td>
                  <td>@if (l.matched_with) { <small>↔ {{ l.matched_with }}</small> }</td></tr>
              } @empty { <tr><td class="p-note">استورد ملف كشف الحساب (CSV).</td></tr> }
            </tbody></table></div>
          <div class="p-card"><h2>دفتر حساب البنك ({{ book().length }})</h2>
            <table class="kit-plain-table" data-testid="recon-bank-book-lines"><tbody>
              @for (l of book(); track l.id) {
                <tr [attr.data-testid]="'book-' + l.id" [class.p-row--matched]="l.is_matched">
                  <td><input type="checkbox" [checked]="l.is_matched" (change)="tick('book', l.id)" [attr.aria-label]="'مطابقة ' + l.description" /></td>
                  <td>{{ day(l.date) }}</td><td>{{ l.entry_number }}</td><td>{{ l.description }}</td>
                  <td class="num">{{ l.credit !== '0.00' ? '-' + (l.credit | moneyFixed: 2) : (l.debit | moneyFixed: 2) }}</td>
                  <td>@if (l.matched_with) { <small data-testid="book-matched">↔ {{ l.matched_with }}</small> }</td></tr>
              } @empty { <tr><td class="p-note">لا حركات على الحساب حتى هذا التاريخ.</td></tr> }
            </tbody></table></div>
        </div>
      </section>
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/records.css', './banking.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BankReconciliationComponent {
  private readonly accounting = inject(AccountingService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  protected readonly screen = new OnlineScreen(() => this.load());
  protected readonly accounts = signal<Account[]>([]);
  protected readonly account = signal<string | null>(null);
  protected readonly until = signal(todayIn(this.settings.regionalSettings().timezone || 'UTC'));
  protected readonly statementBalance = signal('');
  protected readonly bookBalance = signal('0.00');
  protected readonly statement = signal<StatementLine[]>([]);
  protected readonly book = signal<BookLine[]>([]);
  protected readonly error = signal<string | null>(null);
  protected readonly summary = computed(() => reconciliationSummary(this.statement(), this.book(), this.statementBalance(), this.bookBalance()));
  protected readonly str = (v: unknown) => String(v);

  constructor() {
    void this.load();
  }

  async load(): Promise<void> {
    await this.screen.run(async () => {
      if (!this.accounts().length) {
        const found = bankAccounts(await this.accounting.accounts({ accountType: 'asset' }).catch((e) => { if (this.screen.failed(e)) throw e; this.error.set('تعذّر تحميل حسابات البنوك من الدليل'); return []; }));
        this.accounts.set(found);
        if (!found.length) { if (!this.error()) this.error.set('لا حساب بنكٍ في الدليل'); return; }
        this.account.set(String(found[0].id));
      }
      await this.loadLedger();
    }, () => this.error.set('تعذّر تحميل حركات حساب البنك'));
  }

  /** New ledger lines clear every match of the statement. */
  private async loadLedger(): Promise<void> {
    const id = this.account();
    if (!id) return;
    try {
      const ledger = await this.accounting.accountLedger(id, undefined, this.until());
      this.bookBalance.set(String(ledger.closing_balance ?? '') || '0.00');
      this.book.set(bookLines(ledger));
      this.statement.update((lines) => lines.map((l) => ({ ...l, is_matched: false, matched_with: null })));
      this.error.set(null);
    } catch (e) {
      if (this.screen.failed(e)) throw e;
      this.error.set('تعذّر تحميل حركات حساب البنك');
    }
  }

  protected choose(id: string): void {
    this.account.set(id);
    void this.screen.run(() => this.loadLedger(), () => undefined);
  }

  protected setUntil(day: string): void {
    this.until.set(day);
    void this.screen.run(() => this.loadLedger(), () => undefined);
  }

  protected async importFile(e: Event): Promise<void> {
    const input = e.target as HTMLInputElement;
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    try {
      const r = importStatement(await file.text());
      this.statement.set(r.lines);
      this.book.update((lines) => lines.map((l) => ({ ...l, is_matched: false, matched_with: null })));
      if (r.lines.length) this.notices.success(r.message); else this.notices.error(r.message);
    } catch {
      this.notices.error('خطأ أثناء قراءة الملف');
    }
  }

  protected match(): void {
    const r = autoMatch(this.statement(), this.book());
    this.statement.set(r.statement);
    this.book.set(r.book);
    if (r.matched) this.notices.success(matchMessage(r.matched)); else this.notices.info(matchMessage(0));
  }

  protected tick(side: 'statement' | 'book', id: string): void {
    const r = toggleMatch(this.statement(), this.book(), side, id);
    this.statement.set(r.statement);
    this.book.set(r.book);
  }

  /** A statement's date as the file wrote it, or in the shop's format when it is a date. */
  protected statementDay(v: string): string {
    return /^\d{4}-\d{2}-\d{2}$/.test(v) ? this.day(`${v}T12:00:00Z`) : v;
  }

  protected day(v: unknown): string {
    return v ? formatDate(v, this.settings.regionalSettings()) : '';
  }
}
