import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { MoneyDecimals } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { injectFormHost } from '../../shared/form/form-host';
import { Warehouse, WarehouseService } from '../../domain/inventory/warehouse.service';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { Account } from '../../domain/accounting/accounting-types';
import { refusalText } from './accounting-errors';
import { DraftEntry, DraftLine, emptyLine, entryBody, entryProblem, entryTotals, typeSide } from './manual-entry-rules';
import { KitDateInput, KitForm, KitSubmit } from '../../shared';

interface Lookups {
  accounts: Account[];
  warehouses: Warehouse[];
}

/** A manual journal entry, on its own page or in the journal's drawer; sent to the server only. */
@Component({
  selector: 'app-manual-entry',
  imports: [MoneyTextPipe, KitDateInput, FormsModule, OfflineGate, KitSubmit, KitForm],
  template: `
    <section class="p-screen" dir="rtl" data-testid="manual-entry" kitForm>
      <header class="p-head"><div class="p-head__text"><h1>قيد يومية يدوي</h1><p>قيد مزدوج يُرسل إلى الخادم مباشرة؛ يجب أن يتساوى المدين والدائن.</p></div></header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (loadError()) {
        <div class="k-alert k-alert--error">{{ loadError() }} <button type="button" class="btn btn--small" (click)="load()">إعادة المحاولة</button></div>
      } @else if (screen.data(); as look) {
        <div class="p-card a-row2">
          <label class="k-field">تاريخ القيد <kit-date-input testId="me-date" [value]="entry().entry_date" (valueChange)="patch({ entry_date: $event })" /></label>
          <label class="k-field">الرقم المرجعي <input class="k-input" data-testid="me-ref" [ngModel]="entry().reference_number" (ngModelChange)="patch({ reference_number: $event })" /></label>
          <label class="k-field">الحالة
            <select class="k-input" data-testid="me-status" [ngModel]="entry().status" (ngModelChange)="patch({ status: $event })">
              <option value="draft">مسودة</option><option value="posted">مرحَّل</option>
            </select>
          </label>
          <label class="k-field" style="grid-column: 1 / -1">البيان <input class="k-input" data-testid="me-description" [ngModel]="entry().description" (ngModelChange)="patch({ description: $event })" /></label>
        </div>
        <div class="p-card">
          <table class="kit-plain-table a-lines" data-testid="me-lines">
            <thead><tr><th>الحساب</th><th>مدين</th><th>دائن</th><th>البيان</th><th>المستودع</th><th></th></tr></thead>
            <tbody>
              @for (l of entry().lines; track $index; let i = $index) {
                <tr>
                  <td><select class="k-input" [attr.data-testid]="'me-account-' + i" [ngModel]="l.account_id" (ngModelChange)="setLine(i, { account_id: $event })">
                    <option value="">اختر الحساب</option>
                    @for (a of look.accounts; track a.id) { <option [value]="'' + a.id">{{ a.code }} — {{ a.name }}</option> }
                  </select></td>
                  <td><input class="k-input a-num" inputmode="decimal" [attr.data-testid]="'me-debit-' + i" [ngModel]="l.debit" (ngModelChange)="type(i, 'debit', $event)" /></td>
                  <td><input class="k-input a-num" inputmode="decimal" [attr.data-testid]="'me-credit-' + i" [ngModel]="l.credit" (ngModelChange)="type(i, 'credit', $event)" /></td>
                  <td><input class="k-input" [ngModel]="l.description" (ngModelChange)="setLine(i, { description: $event })" /></td>
                  <td><select class="k-input" [ngModel]="l.warehouse_id" (ngModelChange)="setLine(i, { warehouse_id: $event })">
                    <option value="">—</option>
                    @for (w of look.warehouses; track w.id) { <option [value]="'' + w.id">{{ w.name }}</option> }
                  </select></td>
                  <td>@if (entry().lines.length > 2) { <button type="button" class="btn btn--small" title="حذف السطر" (click)="removeLine(i)">✕</button> }</td>
                </tr>
              }
            </tbody>
          </table>
          <button type="button" class="btn btn--small" data-testid="me-add-line" (click)="addLine()">+ سطر</button>
        </div>
        <div class="p-card a-totals" data-testid="me-totals">
          <span>إجمالي المدين: <b data-testid="me-total-debit">{{ totals().debit | moneyText: decimals() }}</b></span>
          <span>إجمالي الدائن: <b data-testid="me-total-credit">{{ totals().credit | moneyText: decimals() }}</b></span>
          <span>الفرق: <b data-testid="me-difference">{{ totals().difference | moneyText: decimals() }}</b></span>
          <span [class]="totals().balanced ? 'a-ok' : 'a-bad'" data-testid="me-balance">{{ totals().balanced ? 'القيد متوازن وجاهز للحفظ' : 'القيد غير متوازن' }}</span>
          <span class="spacer"></span>
          @if (error()) { <span class="a-bad" data-testid="me-error">{{ error() }}</span> }
          <button type="button" class="btn btn--primary" data-testid="me-save" [disabled]="!!problem() || saving()" [attr.title]="problem()" kitSubmit (kitSubmit)="save()">{{ saving() ? 'جارٍ الحفظ…' : 'حفظ القيد' }}</button>
        </div>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css', './accounting.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ManualEntryComponent {
  private readonly service = inject(AccountingService);
  private readonly warehousesService = inject(WarehouseService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly host = injectFormHost();
  protected readonly screen = new FallbackScreen<Lookups>(() => this.load());
  protected readonly loadError = signal<string | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly saving = signal(false);
  protected readonly entry = signal<DraftEntry>(this.blank());
  /** Drawn once per form and kept for a retry, so a lost answer does not record the entry twice. */
  private clientUuid = uuidV4();
  protected readonly decimals = computed<MoneyDecimals>(() => this.settings.shopDecimals());
  protected readonly totals = computed(() => entryTotals(this.entry().lines, this.decimals()));
  protected readonly problem = computed(() => entryProblem(this.entry(), this.decimals()));

  constructor() {
    void this.load();
  }

  private zone(): string {
    return this.settings.regionalSettings().timezone || 'UTC';
  }

  private blank(): DraftEntry {
    return { entry_date: this.service.shopToday(), reference_number: '', description: '', status: 'draft', lines: [emptyLine(), emptyLine()] };
  }

  async load(): Promise<void> {
    this.loadError.set(null);
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      const [accounts, warehouses] = await Promise.all([this.service.postableAccounts(), this.warehousesService.list(true).catch(() => [])]);
      this.screen.show({ data: { accounts, warehouses }, fromCache: false, savedAt: null });
    } catch (e) {
      if (!this.screen.failed(e)) this.loadError.set(refusalText(e, ['detail'], 'تعذر تحميل الحسابات.'));
    }
  }

  protected patch(p: Partial<DraftEntry>): void {
    this.entry.update((e) => ({ ...e, ...p }));
  }

  protected setLine(i: number, p: Partial<DraftLine>): void {
    this.entry.update((e) => ({ ...e, lines: e.lines.map((l, j) => (j === i ? { ...l, ...p } : l)) }));
  }

  protected type(i: number, side: 'debit' | 'credit', text: string): void {
    this.entry.update((e) => ({ ...e, lines: e.lines.map((l, j) => (j === i ? typeSide(l, side, text) : l)) }));
  }

  protected addLine(): void {
    this.patch({ lines: [...this.entry().lines, emptyLine()] });
  }

  protected removeLine(i: number): void {
    if (this.entry().lines.length > 2) this.patch({ lines: this.entry().lines.filter((_, j) => j !== i) });
  }

  async save(): Promise<void> {
    if (this.saving() || this.problem()) return;
    this.saving.set(true);
    this.error.set(null);
    try {
      const made = await this.service.createManualEntry(entryBody(this.entry(), this.decimals(), this.zone(), this.clientUuid));
      this.notices.success(`تم إنشاء القيد #${made.entry_number} بنجاح.`);
      this.clientUuid = uuidV4();
      this.entry.set(this.blank());
      this.host.done(made, '/accounting/entries');
    } catch (e) {
      this.error.set(refusalText(e, ['lines', 'detail'], 'تعذر إنشاء القيد اليدوي.'));
    } finally {
      this.saving.set(false);
    }
  }
}
