import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { Account, AccountType } from '../../domain/accounting/accounting-types';
import { refusalText } from './accounting-errors';
import { TYPE_LABELS, filterTree, flatten, normalBalanceOf } from './account-tree';
import { GeneralLedgerViewComponent } from './ledger-view';

interface AccountDraft {
  parent: string;
  code: string;
  name: string;
  account_type: AccountType;
  is_postable: boolean;
}

const ACCOUNT_FIELDS = ['error', 'detail', 'non_field_errors', 'code', 'name', 'parent', 'account_type', 'is_postable'];

/** The chart of accounts as a tree with its filter, the form of a new account, and a detail account's statement beside it. */
@Component({
  selector: 'app-chart-of-accounts',
  imports: [FormsModule, OfflineGate, GeneralLedgerViewComponent],
  template: `
    <section class="p-screen" dir="rtl" data-testid="chart">
      <header class="p-head">
        <div class="p-head__text"><h1>دليل الحسابات</h1><p>الحسابات التجميعية والتفصيلية وأرصدتها</p></div>
        <span class="spacer"></span>
        <button type="button" class="btn btn--primary" data-testid="chart-add" (click)="startAdd(null)">+ حساب جديد</button>
      </header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (loadError()) {
        <div class="k-alert k-alert--error" data-testid="chart-error">{{ loadError() }} <button type="button" class="btn btn--small" (click)="load()">إعادة المحاولة</button></div>
      } @else {
        <div class="p-card p-filters">
          <input class="k-input p-search" data-testid="chart-search" placeholder="بحث برمز الحساب أو اسمه" [ngModel]="query()" (ngModelChange)="query.set($event)" />
          <select class="k-input" data-testid="chart-type" [ngModel]="type()" (ngModelChange)="type.set($event)">
            <option value="">كل الأنواع</option>
            @for (t of types; track t[0]) { <option [value]="t[0]">{{ t[1] }}</option> }
          </select>
        </div>
        @if (draft(); as d) {
          <div class="p-card a-row2" data-testid="chart-form">
            <label class="k-field">الحساب الأب
              <select class="k-input" data-testid="chart-form-parent" [ngModel]="d.parent" (ngModelChange)="chooseParent($event)">
                <option value="">بدون أب (حساب جذر)</option>
                @for (a of parents(); track a.id) { <option [value]="'' + a.id">{{ a.code }} — {{ a.name }}</option> }
              </select>
            </label>
            <label class="k-field">رمز الحساب <input class="k-input" data-testid="chart-form-code" [ngModel]="d.code" (ngModelChange)="edit({ code: $event })" /></label>
            <label class="k-field">النوع
              <select class="k-input" data-testid="chart-form-type" [ngModel]="d.account_type" (ngModelChange)="edit({ account_type: $event })">
                @for (t of types; track t[0]) { <option [value]="t[0]">{{ t[1] }}</option> }
              </select>
            </label>
            <label class="k-field">اسم الحساب بالعربية <input class="k-input" data-testid="chart-form-name" [ngModel]="d.name" (ngModelChange)="edit({ name: $event })" /></label>
            <label class="a-inline"><input type="checkbox" [ngModel]="d.is_postable" (ngModelChange)="edit({ is_postable: $event })" /> حساب تفصيلي يقبل القيود</label>
            <span class="a-muted">طبيعة الرصيد: {{ normal(d.account_type) === 'debit' ? 'مدين' : 'دائن' }}</span>
            <div class="a-inline">
              @if (formError()) { <span class="a-bad" data-testid="chart-form-error">{{ formError() }}</span> }
              <button type="button" class="btn btn--primary" data-testid="chart-form-save" [disabled]="saving()" (click)="save()">حفظ الحساب</button>
              <button type="button" class="btn" (click)="draft.set(null)">إلغاء</button>
            </div>
          </div>
        }
        <div class="a-split">
          <div class="p-card" data-testid="chart-tree">
            <!-- Every row is drawn once; the filter only hides rows, so clearing it shows 2,000 accounts without building them again. -->
            @for (r of allRows(); track r.account.id) {
              <div class="a-tree-row" [class.a-tree-row--summary]="!r.account.is_postable" [attr.data-postable]="r.account.is_postable" [attr.aria-selected]="selected()?.id === r.account.id"
                   [hidden]="!kept().has(r.account.id)" [style.padding-inline-start.px]="8 + r.depth * 18" data-testid="chart-row" [attr.data-code]="r.account.code" (click)="pick(r.account)">
                <span class="a-code">{{ r.account.code }}</span><strong>{{ r.account.name }}</strong>
                <span class="a-muted">{{ r.typeText }}</span>
                <span class="spacer"></span>
                <span class="a-num">{{ r.balanceText }}</span>
                @if (!r.account.is_postable) { <button type="button" class="btn btn--small" title="حساب فرعي" (click)="$event.stopPropagation(); startAdd(r.account)">+</button> }
              </div>
            }
            @if (!kept().size) { <p class="a-muted">لا حسابات مطابقة.</p> }
          </div>
          @if (selected(); as a) { <app-ledger-view class="p-card" [account]="a" /> }
        </div>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/marks.css', './accounting.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ChartOfAccountsComponent {
  private readonly service = inject(AccountingService);
  private readonly reach = inject(ReachabilityService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  protected readonly types = Object.entries(TYPE_LABELS) as [AccountType, string][];
  protected readonly screen = new FallbackScreen<Account[]>(() => this.load());
  protected readonly loadError = signal<string | null>(null);
  protected readonly query = signal('');
  protected readonly type = signal('');
  protected readonly selected = signal<Account | null>(null);
  protected readonly draft = signal<AccountDraft | null>(null);
  protected readonly formError = signal<string | null>(null);
  protected readonly saving = signal(false);
  /** The whole tree with its texts, made when the tree loads. */
  protected readonly allRows = computed(() => filterTree(this.screen.data() ?? [], '', '').map((r) => ({
    ...r, typeText: this.typeLabel(r.account.account_type), balanceText: this.formats.formatPlain(r.account.current_balance),
  })));
  /** The accounts the filter keeps, with their ancestors. */
  protected readonly kept = computed(() => new Set(filterTree(this.screen.data() ?? [], this.query(), this.type()).map((r) => r.account.id)));
  protected readonly parents = computed(() => flatten(this.screen.data() ?? []).filter((a) => !a.is_postable && a.is_active));
  protected readonly normal = normalBalanceOf;

  constructor() {
    void this.load();
  }

  async load(): Promise<void> {
    this.loadError.set(null);
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      this.screen.show({ data: await this.service.accountTree(), fromCache: false, savedAt: null });
    } catch (e) {
      if (!this.screen.failed(e)) this.loadError.set('تعذر تحميل شجرة الحسابات.');
    }
  }

  protected typeLabel(t: string): string {
    return TYPE_LABELS[t as AccountType] ?? t;
  }

  protected pick(a: Account): void {
    if (!a.is_postable) return;
    this.selected.set(this.selected()?.id === a.id ? null : a);
  }

  protected startAdd(parent: Account | null): void {
    this.formError.set(null);
    this.draft.set({ parent: parent ? String(parent.id) : '', code: '', name: '', account_type: parent?.account_type ?? 'asset', is_postable: true });
  }

  protected edit(p: Partial<AccountDraft>): void {
    this.draft.update((d) => (d ? { ...d, ...p } : d));
  }

  protected chooseParent(id: string): void {
    const parent = this.parents().find((a) => String(a.id) === id);
    this.edit({ parent: id, ...(parent ? { account_type: parent.account_type } : {}) });
  }

  async save(): Promise<void> {
    const d = this.draft();
    if (!d || this.saving()) return;
    const [code, name] = [d.code.trim(), d.name.trim()];
    if (!code || !name) return void this.formError.set('يرجى ملء رمز الحساب واسمه.');
    this.saving.set(true);
    this.formError.set(null);
    try {
      await this.service.createAccount({ code, name, account_type: d.account_type || 'asset', parent: d.parent || null, is_postable: d.is_postable });
      this.notices.success('تمت إضافة الحساب بنجاح.');
      this.draft.set(null);
      await this.load();
    } catch (e) {
      this.formError.set(refusalText(e, ACCOUNT_FIELDS, 'تعذر حفظ الحساب.'));
    } finally {
      this.saving.set(false);
    }
  }
}
