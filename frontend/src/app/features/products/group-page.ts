import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { KitForm, KitFormField, KitQuantityInput, KitSubmit } from '../../shared';
import { GROUP_CHOICES, GROUP_SWITCHES } from '../settings/group-settings-panel';
import { serverMessage } from '../../domain/parties/party-store';
import { GROUP_KEYS, GroupKey, axisValues, changedSortOrders, effectiveGroupConfig, moveRefusal } from './variant-group-rules';
import { Reallocation, VariantGroupService } from './variant-group.service';

interface SettingRow {
  key: GroupKey;
  label: string;
  options: [string, string][];
}

const YES_NO: [string, string][] = [['true', 'نعم'], ['false', 'لا']];
const SETTING_ROWS: SettingRow[] = GROUP_KEYS.map((key) => {
  const choice = GROUP_CHOICES.find((c) => c.key === key);
  if (choice) return { key, label: choice.label, options: choice.options };
  return { key, label: GROUP_SWITCHES.find(([k]) => k === key)?.[1] ?? key, options: YES_NO };
});

const asText = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/** One variant group: its own settings over the shop's, the variants' order and exclusion, moving stock, adding, detaching, dissolving. */
@Component({
  selector: 'app-group-page',
  imports: [KitFormField, KitQuantityInput, KitForm, KitSubmit],
  template: `
    <section class="p-screen" data-testid="group-page">
      <header class="p-head">
        <h1>إدارة المجموعة: <span data-testid="group-title">{{ parent()?.product_name ?? '' }}</span></h1>
        <span class="spacer"></span>
        @if (parent()) { <span class="p-tag" data-testid="group-total">إجمالي الرصيد {{ total() }}</span> }
        <button type="button" class="btn" (click)="router.navigate(['/products'])">الأصناف</button>
        @if (canGroup() && parent()) { <button type="button" class="btn btn--danger" data-testid="group-dissolve" (click)="dissolve()">فكّ المجموعة</button> }
      </header>
      @if (error()) { <p class="k-alert k-alert--error" data-testid="group-error">{{ error() }}</p> }
      @if (parent()) {
        <div class="gp-grid">
          <section class="p-card" data-testid="group-settings">
            <h2>إعدادات المجموعة</h2>
            @if (!groupsOn()) { <p class="k-alert k-alert--warning" data-testid="groups-off">المجموعات مطفأة في إعدادات المحل: يُختار المتغيّر دائماً عند البيع.</p> }
            @for (row of settingRows; track row.key) {
              <kit-form-field [label]="row.label">
                <select class="k-input" [attr.data-testid]="'gs-' + row.key" [disabled]="!canGroup()" (change)="setOwn(row.key, $any($event.target).value)">
                  <option value="" [selected]="own()[row.key] === ''">كإعداد المحل ({{ shopLabel(row) }})</option>
                  @for (o of row.options; track o[0]) { <option [value]="o[0]" [selected]="own()[row.key] === o[0]">{{ o[1] }}</option> }
                </select>
              </kit-form-field>
            }
            <kit-form-field label="حدّ التنبيه لإجمالي المجموعة">
              <input class="k-input" type="number" min="0" data-testid="gs-group_min_stock_alert" [disabled]="!canGroup()" [value]="minAlert()" (input)="minAlert.set($any($event.target).value)" />
            </kit-form-field>
            <p class="muted" data-testid="group-effective">البيع: {{ optionLabel('variant_sale_mode', effective().variant_sale_mode) }} — الخصم التلقائي: {{ optionLabel('variant_allocation_strategy', effective().variant_allocation_strategy) }}</p>
            @if (canGroup()) { <button type="button" class="btn btn--primary" data-testid="group-settings-save" [disabled]="busy()" (click)="saveSettings()">حفظ الإعدادات</button> }
          </section>

          <section class="p-card">
            <h2>المتغيّرات</h2>
            <table class="kit-plain-table" data-testid="group-variants">
              <thead><tr><th>#</th><th>{{ axisName() }}</th><th>الصنف</th><th>الباركود</th><th class="num">الرصيد</th><th>خارج التوزيع التلقائي</th><th></th></tr></thead>
              <tbody>
                @for (v of order(); track v.id; let i = $index, last = $last) {
                  <tr data-testid="group-variant-row">
                    <td>{{ i + 1 }}</td>
                    <td data-testid="variant-label">{{ v['variant_label'] }}</td>
                    <td>{{ v.product_name }}</td>
                    <td><bdi dir="ltr">{{ v.barcode ?? '' }}</bdi></td>
                    <td class="num" data-testid="variant-stock">{{ stockOf(v) }}</td>
                    <td><input type="checkbox" data-testid="variant-exclude" [attr.aria-label]="'استثناء ' + v.product_name" [disabled]="!canGroup()" [checked]="v['exclude_from_auto'] === true" (change)="exclude(v, $any($event.target).checked)" /></td>
                    <td class="gp-actions">
                      @if (canGroup()) {
                        <button type="button" class="btn btn--small" aria-label="أعلى" data-testid="variant-up" [disabled]="i === 0" (click)="move(i, -1)">▲</button>
                        <button type="button" class="btn btn--small" aria-label="أسفل" data-testid="variant-down" [disabled]="last" (click)="move(i, 1)">▼</button>
                        <button type="button" class="btn btn--small" data-testid="variant-detach" (click)="detach(v)">فصل</button>
                      }
                    </td>
                  </tr>
                }
              </tbody>
            </table>
            @if (orderChanged()) { <button type="button" class="btn btn--primary" data-testid="group-order-save" [disabled]="busy()" (click)="saveOrder()">حفظ الترتيب</button> }
            @if (canGroup()) {
              <div class="p-row gp-add">
                <kit-form-field [label]="'قيم جديدة لـ«' + axisName() + '» (افصل بينها بفاصلة)'">
                  <input class="k-input" data-testid="group-new-values" [value]="newValues()" (input)="newValues.set($any($event.target).value)" />
                </kit-form-field>
                <button type="button" class="btn" data-testid="group-add-values" [disabled]="busy()" (click)="addValues()">إضافة متغيّرات</button>
              </div>
            }
          </section>

          @if (canGroup()) {
            <section class="p-card" data-testid="group-move">
              <h2>نقل رصيد بين المتغيّرات</h2>
              <div class="p-row" kitForm>
                <kit-form-field label="من">
                  <select class="k-input" data-testid="move-from" (change)="from.set($any($event.target).value)">
                    <option value="">—</option>
                    @for (v of order(); track v.id) { <option [value]="v.id">{{ v['variant_label'] }} ({{ stockOf(v) }})</option> }
                  </select>
                </kit-form-field>
                <kit-form-field label="إلى">
                  <select class="k-input" data-testid="move-to" (change)="to.set($any($event.target).value)">
                    <option value="">—</option>
                    @for (v of order(); track v.id) { @if (String(v.id) !== from()) { <option [value]="v.id">{{ v['variant_label'] }}</option> } }
                  </select>
                </kit-form-field>
                <kit-form-field label="الكمية"><kit-quantity-input testId="move-quantity" [value]="quantity()" (valueChange)="quantity.set($event)" /></kit-form-field>
                <kit-form-field label="ملاحظة"><input class="k-input" data-testid="move-note" [value]="note()" (input)="note.set($any($event.target).value)" /></kit-form-field>
                <button type="button" class="btn btn--primary" data-testid="move-submit" [disabled]="busy()" kitSubmit (kitSubmit)="moveStock()">نقل</button>
              </div>
              @if (moveError()) { <p class="p-error" role="alert" data-testid="move-error">{{ moveError() }}</p> }
              @if (history().length) {
                <ul class="gp-history" data-testid="move-history">
                  @for (h of history(); track h.id) { <li>{{ h.quantity }} من «{{ h.from_label }}» إلى «{{ h.to_label }}»@if (h.note) { — {{ h.note }} }</li> }
                </ul>
              }
            </section>
          }
        </div>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  styles: `.gp-grid { display: grid; grid-template-columns: minmax(280px, 1fr) 2fr; gap: 16px; align-items: start; }
    .gp-grid > section:last-child:nth-child(3) { grid-column: 1 / -1; }
    .gp-actions { white-space: nowrap; } .gp-add { align-items: end; margin-top: 12px; }
    .gp-history { margin: 8px 0 0; padding-inline-start: 18px; color: var(--k-muted); }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class GroupPageComponent {
  protected readonly router = inject(Router);
  private readonly id = inject(ActivatedRoute).snapshot.paramMap.get('id') ?? '';
  private readonly groups = inject(VariantGroupService);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly String = String;
  protected readonly settingRows = SETTING_ROWS;

  protected readonly parent = signal<CatalogProduct | null>(null);
  protected readonly variants = signal<CatalogProduct[]>([]);
  protected readonly order = signal<CatalogProduct[]>([]);
  protected readonly own = signal<Record<GroupKey, string>>({} as Record<GroupKey, string>);
  protected readonly minAlert = signal('');
  protected readonly history = signal<Reallocation[]>([]);
  protected readonly newValues = signal('');
  protected readonly from = signal('');
  protected readonly to = signal('');
  protected readonly quantity = signal<number | null>(null);
  protected readonly note = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly moveError = signal<string | null>(null);

  protected readonly shop = computed(() => this.settings.settings().groupSettings);
  protected readonly groupsOn = computed(() => this.shop().enable_product_groups);
  protected readonly effective = computed(() => effectiveGroupConfig({ ...(this.parent() ?? {}), ...this.own() }, this.shop()));
  protected readonly axisName = computed(() => String((this.parent()?.['variant_axes'] as { name?: string }[] | undefined)?.[0]?.name ?? 'النوع'));
  protected readonly total = computed(() => Math.round(this.variants().reduce((s, v) => s + (Number(v.stock_quantity) || 0), 0) * 1000) / 1000);
  protected readonly orderChanged = computed(() => changedSortOrders(this.order()).length > 0 && this.order().some((v, i) => v !== this.variants()[i]));

  constructor() {
    void this.load();
  }

  protected canGroup(): boolean {
    this.auth.currentUser();
    return this.auth.can('products.group');
  }

  private async load(): Promise<void> {
    try {
      const { parent, variants } = await this.groups.group(this.id);
      if (parent.is_variant_parent !== true) throw new Error('not a group');
      this.parent.set(parent);
      this.variants.set(variants);
      this.order.set(variants);
      this.own.set(Object.fromEntries(GROUP_KEYS.map((k) => [k, asText(parent[k])])) as Record<GroupKey, string>);
      this.minAlert.set(asText(parent['group_min_stock_alert']));
      void this.groups.reallocations(this.id).then((h) => this.history.set(h)).catch(() => undefined);
    } catch {
      this.error.set('تعذّر تحميل المجموعة');
    }
  }

  protected stockOf(v: CatalogProduct): string {
    return String(Math.round((Number(v.stock_quantity) || 0) * 1000) / 1000);
  }

  protected shopLabel(row: SettingRow): string {
    const value = String(this.shop()[row.key]);
    return row.options.find(([k]) => k === value)?.[1] ?? value;
  }

  protected optionLabel(key: GroupKey, value: unknown): string {
    return SETTING_ROWS.find((r) => r.key === key)?.options.find(([k]) => k === String(value))?.[1] ?? String(value);
  }

  protected setOwn(key: GroupKey, value: string): void {
    this.own.set({ ...this.own(), [key]: value });
  }

  private async run(work: () => Promise<void>, fallback: string): Promise<boolean> {
    if (this.busy()) return false;
    this.busy.set(true);
    try {
      await work();
      return true;
    } catch (e) {
      this.notices.error(serverMessage(e, ['quantity', 'to', 'axes', 'detail'], fallback));
      return false;
    } finally {
      this.busy.set(false);
    }
  }

  protected async saveSettings(): Promise<void> {
    const own = this.own();
    const fields: Record<string, unknown> = Object.fromEntries(GROUP_KEYS.map((k) => {
      const v = own[k];
      return [k, v === '' ? null : v === 'true' ? true : v === 'false' ? false : v];
    }));
    fields['group_min_stock_alert'] = this.minAlert().trim() === '' ? null : this.minAlert().trim();
    if (await this.run(async () => void this.parent.set(await this.groups.patch(this.id, fields)), 'تعذّر حفظ إعدادات المجموعة')) {
      this.notices.success('حُفظت إعدادات المجموعة');
    }
  }

  protected move(i: number, by: number): void {
    const list = [...this.order()];
    [list[i], list[i + by]] = [list[i + by], list[i]];
    this.order.set(list);
  }

  protected async saveOrder(): Promise<void> {
    const patches = changedSortOrders(this.order());
    if (await this.run(async () => {
      for (const p of patches) await this.groups.patch(p.id, { variant_sort_order: p.variant_sort_order });
    }, 'تعذّر حفظ الترتيب')) {
      this.notices.success('حُفظ ترتيب المتغيّرات');
      await this.load();
    }
  }

  protected async exclude(v: CatalogProduct, on: boolean): Promise<void> {
    if (!(await this.run(async () => void (await this.groups.patch(v.id!, { exclude_from_auto: on })), 'تعذّر حفظ الاستثناء'))) return;
    await this.load();
  }

  protected async addValues(): Promise<void> {
    const values = axisValues(this.newValues());
    if (!values.length) return void this.notices.error('اكتب قيمةً واحدة على الأقل.');
    if (await this.run(async () => void (await this.groups.addVariants(this.parent()!, this.axisName(), values)), 'تعذّرت إضافة المتغيّرات')) {
      this.notices.success(`أُضيف ${values.length} من المتغيّرات`);
      this.newValues.set('');
      await this.load();
    }
  }

  protected async moveStock(): Promise<void> {
    const refusal = moveRefusal(this.from() === '' ? '' : this.to(), this.quantity() === null ? null : this.quantity()! / 1000);
    this.moveError.set(refusal);
    if (refusal) return;
    const quantity = this.quantity()! / 1000;
    try {
      this.busy.set(true);
      await this.groups.reallocate(this.from(), this.to(), quantity, this.note().trim());
      this.notices.success('نُقل الرصيد بين المتغيّرات');
      this.quantity.set(null);
      this.note.set('');
      await this.load();
    } catch (e) {
      this.moveError.set(serverMessage(e, ['quantity', 'to'], 'تعذّر نقل الرصيد'));
    } finally {
      this.busy.set(false);
    }
  }

  /** Runs a detach or dissolve; a stock left on a variant asks once more, then insists. */
  private async withStockQuestion(title: string, act: (force: boolean) => Promise<void>): Promise<boolean> {
    try {
      await act(false);
      return true;
    } catch (e) {
      const status = (e as { status?: number })?.status;
      if (status !== 409) throw e;
      const answer = await this.confirm.ask({ title, message: serverMessage(e, ['detail'], 'على المتغيّرات رصيد.'), confirmLabel: 'متابعة', type: 'warning' });
      if (answer.choice !== 'confirm') return false;
      await act(true);
      return true;
    }
  }

  protected async detach(v: CatalogProduct): Promise<void> {
    const title = `فصل «${v.product_name}» عن المجموعة`;
    const answer = await this.confirm.ask({ title, message: 'يعود الصنف مستقلاً بسعره ورصيده.', confirmLabel: 'فصل' });
    if (answer.choice !== 'confirm') return;
    if (await this.run(async () => void (await this.withStockQuestion(title, (force) => this.groups.detach(v, force))) , 'تعذّر فصل المتغيّر')) await this.load();
  }

  protected async dissolve(): Promise<void> {
    const parent = this.parent()!;
    const title = `فكّ المجموعة «${parent.product_name}»`;
    const answer = await this.confirm.ask({ title, message: 'تعود المتغيّرات أصنافاً مستقلة ويُحذف رأس المجموعة.', confirmLabel: 'فكّ المجموعة' });
    if (answer.choice !== 'confirm') return;
    let done = false;
    await this.run(async () => void (done = await this.withStockQuestion(title, (force) => this.groups.dissolve(parent, force))), 'تعذّر فكّ المجموعة');
    if (done) {
      this.notices.success(`فُكّت المجموعة «${parent.product_name}»`);
      void this.router.navigate(['/products']);
    }
  }
}
