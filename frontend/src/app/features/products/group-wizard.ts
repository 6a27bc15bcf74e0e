import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { moneyToText } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { KitDialogFrame, KitFormField } from '../../shared';
import { GROUP_CHOICES } from '../settings/group-settings-panel';
import { serverMessage } from '../../domain/parties/party-store';
import { ProductCategory } from '../../domain/products/product.service';
import { DEFAULT_AXIS, labelsRefusal, suggestedNames } from './variant-group-rules';
import { GroupingPreview, GroupingRequest, VariantGroupService } from './variant-group.service';

export interface GroupWizardData {
  products: CatalogProduct[];
  categories: ProductCategory[];
  /** A server suggestion's names, over the ones read from the products. */
  parentName?: string;
  labels?: string[];
}

const SALE_MODES = GROUP_CHOICES.find((c) => c.key === 'variant_sale_mode')!.options;

/** Grouping products as variants of a new parent: name and axis, one label each, sale mode and preview. */
@Component({
  selector: 'app-group-wizard',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame title="تجميع الأصناف كمتغيّرات" testId="group-wizard" size="wide">
      <ol class="gw-steps" aria-label="الخطوات">
        @for (s of steps; track $index) { <li [attr.aria-current]="step() === $index ? 'step' : null">{{ s }}</li> }
      </ol>
      @switch (step()) {
        @case (0) {
          <kit-form-field label="اسم المجموعة">
            <input class="k-input" data-testid="group-name" [value]="name()" (input)="name.set($any($event.target).value)" />
          </kit-form-field>
          <kit-form-field label="اسم المحور (ما يفرّق المتغيّرات)">
            <input class="k-input" data-testid="group-axis" [value]="axis()" (input)="axis.set($any($event.target).value)" />
          </kit-form-field>
          <kit-form-field label="القسم">
            <select class="k-input" data-testid="group-category" [value]="category()" (change)="category.set($any($event.target).value)">
              <option value="">بدون قسم / عام</option>
              @for (c of data.categories; track c.id) { <option [value]="c.id" [selected]="String(c.id) === category()">{{ c.name }}</option> }
            </select>
          </kit-form-field>
          @if (withImages().length) {
            <kit-form-field label="صورة المجموعة من">
              <select class="k-input" data-testid="group-image" (change)="imageFrom.set($any($event.target).value)">
                <option value="">بلا صورة</option>
                @for (p of withImages(); track p.id) { <option [value]="p.id">{{ p.product_name }}</option> }
              </select>
            </kit-form-field>
          }
        }
        @case (1) {
          <p class="muted">عنوان كل متغيّر كما يظهر للكاشير تحت «{{ axis() || defaultAxis }}»، وترتيبها هنا ترتيبها في البيع.</p>
          <ul class="gw-list">
            @for (p of ordered(); track p.id; let i = $index, last = $last) {
              <li data-testid="group-variant">
                <span class="gw-name">{{ p.product_name }}</span>
                <input class="k-input" [attr.aria-label]="'عنوان ' + p.product_name" data-testid="group-label" [value]="labels()[key(p)]" (input)="setLabel(p, $any($event.target).value)" />
                <button type="button" class="btn btn--small" aria-label="أعلى" data-testid="group-up" [disabled]="i === 0" (click)="move(i, -1)">▲</button>
                <button type="button" class="btn btn--small" aria-label="أسفل" data-testid="group-down" [disabled]="last" (click)="move(i, 1)">▼</button>
              </li>
            }
          </ul>
        }
        @case (2) {
          <kit-form-field label="طريقة البيع بالضغط على بطاقة المجموعة">
            <select class="k-input" data-testid="group-sale-mode" [value]="saleMode()" (change)="saleMode.set($any($event.target).value)">
              @for (o of saleModes; track o[0]) { <option [value]="o[0]" [selected]="o[0] === saleMode()">{{ o[1] }}</option> }
            </select>
          </kit-form-field>
          <label class="p-row"><input type="checkbox" data-testid="group-unify" [checked]="unify()" (change)="toggleUnify()" /> سعرٌ واحد لكل المتغيّرات (سعر الأول)</label>
          @if (preview(); as pv) {
            <table class="gw-preview" data-testid="group-preview">
              <thead><tr><th>#</th><th>{{ axis() || defaultAxis }}</th><th>الصنف</th><th>سعر البيع</th></tr></thead>
              <tbody>
                @for (v of pv.variants; track v.id) {
                  <tr data-testid="group-preview-row"><td>{{ v.variant_sort_order }}</td><td>{{ v.variant_label }}</td><td>{{ v.product_name }}</td><td><bdi>{{ money(v.sale_price) }}</bdi></td></tr>
                }
              </tbody>
            </table>
            @for (w of pv.warnings; track w) { <p class="k-alert k-alert--warning" data-testid="group-warning">{{ w }}</p> }
            @for (b of pv.blockers ?? []; track b) { <p class="k-alert k-alert--error" data-testid="group-blocker">{{ b }}</p> }
          } @else if (busy()) { <p class="muted">جارٍ تجهيز المعاينة…</p> }
        }
      }
      @if (error()) { <p class="p-error" role="alert" data-testid="dialog-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close(undefined)">إلغاء</button>
        @if (step() > 0) { <button type="button" class="btn" data-testid="group-back" (click)="back()">السابق</button> }
        @if (step() < 2) {
          <button type="button" class="btn btn--primary" data-testid="group-next" (click)="next()">التالي</button>
        } @else {
          <button type="button" class="btn btn--primary" data-testid="group-submit" [disabled]="!preview() || !!preview()!.blockers?.length || busy()" (click)="submit()">تجميع</button>
        }
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.gw-steps { display: flex; gap: 16px; padding: 0; margin: 0 0 12px; list-style: none; color: var(--k-muted); }
    .gw-steps li[aria-current] { color: var(--k-primary); font-weight: 700; }
    .gw-list { list-style: none; margin: 0; padding: 0; display: grid; gap: 6px; }
    .gw-list li { display: grid; grid-template-columns: 1fr 160px auto auto; gap: 8px; align-items: center; }
    .gw-preview { width: 100%; border-collapse: collapse; margin-top: 8px; } .gw-preview th, .gw-preview td { padding: 4px 8px; text-align: start; border-bottom: 1px solid var(--k-border); }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class GroupWizard {
  protected readonly data = inject<GroupWizardData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<CatalogProduct | undefined>>(DialogRef);
  private readonly groups = inject(VariantGroupService);
  private readonly notices = inject(NoticeService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly String = String;
  protected readonly steps = ['الاسم والمحور', 'عناوين المتغيّرات', 'طريقة البيع والمعاينة'];
  protected readonly defaultAxis = DEFAULT_AXIS;
  protected readonly saleModes = SALE_MODES;
  private readonly suggested = suggestedNames(this.data.products.map((p) => String(p.product_name ?? '')));

  protected readonly step = signal(0);
  protected readonly name = signal(this.data.parentName ?? this.suggested.parent);
  protected readonly axis = signal(DEFAULT_AXIS);
  protected readonly category = signal(String(this.data.products[0]?.category ?? ''));
  protected readonly imageFrom = signal('');
  protected readonly ordered = signal<CatalogProduct[]>([...this.data.products]);
  protected readonly labels = signal<Record<string, string>>(
    Object.fromEntries(this.data.products.map((p, i) => [String(p.id), this.data.labels?.[i] ?? this.suggested.labels[i]])));
  protected readonly saleMode = signal(this.settings.settings().groupSettings.variant_sale_mode);
  protected readonly unify = signal(false);
  protected readonly preview = signal<GroupingPreview | null>(null);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly withImages = computed(() => this.data.products.filter((p) => !!p['image']));

  protected key(p: CatalogProduct): string {
    return String(p.id);
  }

  protected money(v: unknown): string {
    return moneyToText(Math.round(Number(v ?? 0) * 1000) || 0, this.settings.shopDecimals());
  }

  protected setLabel(p: CatalogProduct, text: string): void {
    this.labels.set({ ...this.labels(), [this.key(p)]: text });
  }

  protected move(i: number, by: number): void {
    const list = [...this.ordered()];
    [list[i], list[i + by]] = [list[i + by], list[i]];
    this.ordered.set(list);
  }

  protected next(): void {
    this.error.set(null);
    if (this.step() === 0 && this.name().trim() === '') return this.error.set('اكتب اسم المجموعة.');
    if (this.step() === 1) {
      const refusal = labelsRefusal(this.ordered().map((p) => this.labels()[this.key(p)] ?? ''));
      if (refusal) return this.error.set(refusal);
    }
    this.step.update((s) => s + 1);
    if (this.step() === 2) void this.load();
  }

  protected toggleUnify(): void {
    this.unify.set(!this.unify());
    void this.load();
  }

  protected back(): void {
    this.error.set(null);
    this.step.update((s) => s - 1);
  }

  private request(): GroupingRequest {
    const ordered = this.ordered();
    return {
      product_ids: ordered.map((p) => p.id!), parent_name: this.name().trim(), axis_name: this.axis().trim() || DEFAULT_AXIS,
      labels: Object.fromEntries(ordered.map((p) => [this.key(p), (this.labels()[this.key(p)] ?? '').trim()])), sort_order: ordered.map((p) => p.id!),
      category: this.category() || null, image_from: this.imageFrom() || null, config: { variant_sale_mode: this.saleMode() }, unify_price: this.unify(), dry_run: true,
    };
  }

  protected async load(): Promise<void> {
    this.busy.set(true);
    this.preview.set(null);
    this.error.set(null);
    try {
      this.preview.set(await this.groups.preview(this.request()));
    } catch (e) {
      this.error.set(serverMessage(e, ['product_ids', 'labels', 'parent_name'], 'تعذّرت معاينة المجموعة'));
    } finally {
      this.busy.set(false);
    }
  }

  protected async submit(): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    this.error.set(null);
    try {
      const parent = await this.groups.create(this.request());
      this.notices.success(`أصبحت ${this.ordered().length} أصناف متغيّراتٍ في «${parent.product_name}»`);
      this.ref.close(parent);
    } catch (e) {
      this.error.set(serverMessage(e, ['product_ids', 'labels', 'parent_name'], 'تعذّر تجميع الأصناف'));
    } finally {
      this.busy.set(false);
    }
  }
}
