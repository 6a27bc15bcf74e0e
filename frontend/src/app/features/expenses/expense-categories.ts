import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { toWesternDigits } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { Icon } from '../../shared/icon/icon';
import { KitFormField } from '../../shared';
import { ICONS, PALETTE, colourOf, iconOf } from './category-style';
import { ExpenseService } from '../../domain/expenses/expense.service';

type Row = Record<string, unknown>;

const DEFAULT_ACCOUNT = 'default';
const CREATE_ACCOUNT = 'create';

interface CategoryForm { id: string | null; name: string; icon: string; color: string; order: string; active: boolean; account: string }

/** The refusal of a category as the user reads it. */
export function categoryFailure(e: unknown, creating: boolean): string {
  const body = errorBody(e);
  for (const f of ['name', 'account', 'non_field_errors', 'detail']) {
    const t = fieldText(body, f);
    if (t) return t;
  }
  return creating ? 'فشل إضافة البند' : 'فشل تحديث البند';
}

/**
 * The account field of a save: nothing when the accounts cannot be read,
 * a new sub-account, a chosen account, else 5299 (also sent again when a
 * category on 5299 is edited without another choice).
 */
export function accountFields(account: string, accounts: Row[] | null): Row {
  if (accounts === null) return {};
  if (account === CREATE_ACCOUNT) return { create_account: true };
  if (account !== DEFAULT_ACCOUNT) return { account };
  const id = accounts.find((a) => String(a['code']) === '5299')?.['id'];
  return id === undefined ? {} : { account: id };
}

/** The expense categories with their icon, colour, ledger account and count, and the form that adds or edits one. */
@Component({
  selector: 'app-expense-categories',
  imports: [Icon, KitFormField],
  template: `
    <div class="p-card" data-testid="category-form">
      <h2>{{ form().id ? 'تعديل بند المصروف' : 'بند مصروف جديد' }}</h2>
      <div class="p-grid">
        <kit-form-field label="اسم بند المصروف" [required]="true"><input class="k-input" data-testid="category-name" [value]="form().name" (input)="patch({ name: $any($event.target).value })" /></kit-form-field>
        <kit-form-field label="الأيقونة"><span class="p-row"><app-icon data-testid="category-icon-preview" [name]="form().icon" [style.color]="form().color" />
          <select class="k-input" data-testid="category-icon" (change)="patch({ icon: $any($event.target).value })">
          @for (i of icons; track i) { <option [value]="i" [selected]="i === form().icon">{{ i }}</option> }</select></span></kit-form-field>
        <kit-form-field label="الترتيب"><input class="k-input" inputmode="numeric" [value]="form().order" (input)="patch({ order: $any($event.target).value })" /></kit-form-field>
        @if (accounts() !== null) {
          <kit-form-field label="حساب الدفتر"><select class="k-input" data-testid="category-account" (change)="patch({ account: $any($event.target).value })">
            <option value="default" [selected]="form().account === 'default'">الافتراضي — 5299 مصاريف متنوعة</option>
            @for (a of accounts(); track a['id']) { @if (a['code'] !== '5299') { <option [value]="a['id']" [selected]="str(a['id']) === form().account">{{ a['code'] }} {{ a['name'] }}</option> } }
            <option value="create" [selected]="form().account === 'create'">+ إنشاء حساب فرعي باسم التصنيف تحت 5200</option></select></kit-form-field>
        }
      </div>
      <div class="p-chips">@for (c of palette; track c) { <button type="button" class="p-chip" [style.background]="c" [attr.aria-pressed]="c === form().color" [attr.aria-label]="c" (click)="patch({ color: c })">&nbsp;</button> }</div>
      <label class="p-row"><input type="checkbox" [checked]="form().active" (change)="patch({ active: $any($event.target).checked })" /> نشط</label>
      @if (error()) { <p class="p-error" role="alert" data-testid="category-error">{{ error() }}</p> }
      <div class="p-row"><button type="button" class="btn btn--primary" data-testid="category-save" [disabled]="busy()" (click)="save()">حفظ</button>
        @if (form().id) { <button type="button" class="btn" (click)="reset()">بند جديد</button> }</div>
    </div>
    <div class="p-card"><table class="kit-plain-table" data-testid="categories-table"><tbody>
      @for (c of categories(); track c['id']) {
        <tr data-testid="category-row"><td><span class="p-tag" data-testid="category-icon-shown" [attr.data-icon]="icon(c['icon'])" [style.color]="colour(c['color'])"><app-icon [name]="icon(c['icon'])" [size]="18" /></span> {{ c['name'] }}</td>
          <td>الحساب: {{ c['account_code'] }} {{ c['account_name'] }}</td><td class="num">{{ c['expenses_count'] ?? 0 }} مصروف</td>
          <td><div class="p-actions"><button type="button" class="btn btn--small" (click)="edit(c)">تعديل</button>
            <button type="button" class="btn btn--small" data-testid="category-delete" (click)="remove(c)">حذف</button></div></td></tr>
      }
    </tbody></table></div>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ExpenseCategoriesComponent {
  private readonly service = inject(ExpenseService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly icons = ICONS;
  protected readonly palette = PALETTE;
  protected readonly icon = iconOf;
  protected readonly colour = colourOf;
  protected readonly str = (v: unknown) => String(v);
  protected readonly categories = signal<Row[]>([]);
  protected readonly accounts = signal<Row[] | null>([]);
  private readonly blank: CategoryForm = { id: null, name: '', icon: 'money-bill-transfer', color: '#0d9488', order: '0', active: true, account: DEFAULT_ACCOUNT };
  protected readonly form = signal<CategoryForm>(this.blank);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);

  constructor() {
    void this.load();
  }

  private async load(): Promise<void> {
    const [categories, accounts] = await Promise.all([this.service.categories().catch(() => []), this.service.expenseAccounts()]);
    this.categories.set(categories);
    this.accounts.set(accounts);
  }

  protected patch(p: Partial<CategoryForm>): void {
    this.form.update((f) => ({ ...f, ...p }));
  }

  protected reset(): void {
    this.form.set(this.blank);
    this.error.set(null);
  }

  protected edit(c: Row): void {
    const code = String(c['account_code'] ?? '');
    this.form.set({ id: String(c['id']), name: String(c['name'] ?? ''), icon: iconOf(c['icon']), color: colourOf(c['color']), order: String(c['sort_order'] ?? 0),
      active: c['is_active'] !== false, account: code === '5299' || !c['account'] ? DEFAULT_ACCOUNT : String(c['account']) });
  }

  async save(): Promise<void> {
    const f = this.form();
    if (this.busy()) return;
    if (!f.name.trim()) return this.error.set('اسم بند المصروف مطلوب');
    this.busy.set(true);
    this.error.set(null);
    try {
      await this.service.saveCategory(f.id, { name: f.name.trim(), icon: f.icon, color: f.color, sort_order: Number(toWesternDigits(f.order)) || 0, is_active: f.active, ...accountFields(f.account, this.accounts()) });
      this.notices.success(f.id ? `تم تحديث بند المصروف "${f.name.trim()}"` : `تم إضافة بند المصروف "${f.name.trim()}" بنجاح`);
      this.reset();
      await this.load();
    } catch (e) {
      this.error.set(categoryFailure(e, !f.id));
    } finally {
      this.busy.set(false);
    }
  }

  protected async remove(c: Row): Promise<void> {
    const a = await this.confirm.ask({ title: 'حذف بند المصروف', message: String(c['name'] ?? ''), deleting: String(c['name'] ?? ''), confirmLabel: 'حذف' });
    if (a.choice !== 'confirm') return;
    try {
      await this.service.deleteCategory(String(c['id']));
      this.notices.success(`تم حذف البند "${c['name']}" بنجاح`);
      await this.load();
    } catch {
      this.notices.error('فشل حذف بند المصروف');
    }
  }
}
