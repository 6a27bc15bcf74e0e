import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { GroupSettings } from '../../core/settings/shop-settings';
import { SettingsApiService, VariantTemplate } from './settings-api.service';
import { SettingsFormState } from './settings-form-state';

export type GroupChoice = { key: keyof GroupSettings; label: string; options: [string, string][] };

/** The group settings chosen from a list, with their texts (a group's page offers them per group too). */
export const GROUP_CHOICES: GroupChoice[] = [
  { key: 'variant_sale_mode', label: 'طريقة البيع بالضغط على بطاقة المجموعة', options: [['strict', 'اختيار إلزامي'], ['ask', 'يسأل البائع'], ['flexible', 'بيع مرن']] },
  { key: 'variant_allocation_strategy', label: 'من أيّ متغيّر يُخصم البيع التلقائي؟', options: [['largest_stock', 'الأكبر رصيداً'], ['nearest_expiry', 'الأقرب انتهاءً'], ['manual_order', 'بالترتيب الذي أحدّده']] },
  { key: 'variant_price_policy', label: 'السعر في البيع بلا اختيار', options: [['require_same', 'سعرٌ واحد لكل المتغيّرات (يُشترط عند الدمج)'], ['parent_price', 'الضغطة بسعر المجموعة، والمسح بسعر المتغيّر']] },
  { key: 'variant_receipt_style', label: 'شكل الإيصال', options: [['grouped', 'سطر واحد للمجموعة'], ['detailed', 'سطر لكل متغيّر']] },
  { key: 'variant_low_stock_scope', label: 'تنبيه نقص المخزون', options: [['child', 'على كل متغيّر بحدّه'], ['group', 'على إجمالي المجموعة'], ['both', 'الاثنان']] },
  { key: 'variant_ungroup_policy', label: 'فكّ مجموعةٍ عليها أرصدة تقديرية', options: [['require_stocktake', 'يُرفض حتى تُجرد'], ['allow', 'يُسمح ويُسجَّل في سجل النشاط']] },
  { key: 'group_suggestions', label: 'اقتراحات الدمج', options: [['strict', 'تطابقٌ تامّ بعد حذف كلمات اللون والنكهة'], ['loose', 'تشابهٌ تقريبي (يلتقط الأخطاء الإملائية، وأكثر اقتراحاً)'], ['off', 'مطفأة']] },
  { key: 'product_list_view', label: 'عرض قائمة الأصناف افتراضياً', options: [['grouped', 'مجمَّع: المجموعة صفٌّ يُفتح على متغيّراتها'], ['flat', 'مسطّح: كل متغيّر صفّ']] },
];

export const GROUP_SWITCHES: [keyof GroupSettings, string][] = [
  ['variant_split_quantity', 'تجزئة الكمية على أكثر من متغيّر'], ['variant_auto_correct', 'التصحيح الذاتي بالباركود'],
  ['variant_card_price_range', 'مدى السعر على بطاقة الكاشير'], ['variant_card_show_count', 'عدد المتغيّرات على بطاقة الكاشير'],
];

/** Product groups and variants: the shop defaults each group inherits. */
@Component({
  selector: 'app-group-settings-panel',
  template: `
    @let g = form.group();
    <section class="s-card" data-testid="group-panel">
      <h2>المجموعات والمتغيّرات</h2>
      @if (templates().length) {
        <div class="s-row">@for (t of templates(); track t.key) { <button type="button" class="btn btn--small" (click)="apply(t)">{{ t.label }}</button> }</div>
      }
      @if (form.templateNote(); as note) { <p class="k-alert">{{ note }}</p> }
      <label class="s-switch"><input type="checkbox" data-testid="group-enable" [checked]="g.enable_product_groups" (change)="set('enable_product_groups', $any($event.target).checked)" /> تفعيل المجموعات والمتغيّرات</label>
      @if (!g.enable_product_groups) { <p class="muted">مطفأة: المتغيّرات القائمة (المقاس واللون) تعمل كما هي باختيارٍ إلزامي، ولا تظهر أدوات الدمج ولا البيع المرن.</p> }
      @for (c of choices; track c.key) {
        <label class="k-field"><span class="k-field__label">{{ c.label }}</span>
          <select class="k-input" [attr.data-testid]="'group-' + c.key" (change)="set(c.key, $any($event.target).value)">
            @for (o of c.options; track o[0]) { <option [value]="o[0]" [selected]="g[c.key] === o[0]">{{ o[1] }}</option> }
          </select></label>
      }
      @for (s of switches; track s[0]) {
        <label class="s-switch"><input type="checkbox" [checked]="g[s[0]]" (change)="set(s[0], $any($event.target).checked)" /> {{ s[1] }}</label>
      }
      <div class="k-field"><span class="k-field__label">كلمات المتغيّر الخاصة بمحلك</span>
        <div class="s-row">@for (w of g.variant_words; track w) { <span class="chip">{{ w }} <button type="button" aria-label="إزالة" (click)="removeWord(w)">×</button></span> }</div>
        <input class="k-input" placeholder="أضف كلمة + Enter" (keydown.enter)="addWord($event)" />
      </div>
    </section>
  `,
  styles: `.chip { display: inline-flex; align-items: center; gap: 4px; padding: 2px 10px; border-radius: 999px; background: var(--k-primary-soft); font-size: 13px; }
    .chip button { border: 0; background: none; cursor: pointer; color: var(--k-muted); }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class GroupSettingsPanel {
  protected readonly form = inject(SettingsFormState);
  private readonly api = inject(SettingsApiService);
  protected readonly choices = GROUP_CHOICES;
  protected readonly switches = GROUP_SWITCHES;
  protected readonly templates = signal<VariantTemplate[]>([]);

  constructor() {
    void this.api.variantTemplates().then((t) => this.templates.set(t));
  }

  protected set(key: keyof GroupSettings, value: unknown): void {
    this.form.group.set({ ...this.form.group(), [key]: value });
  }

  protected apply(t: VariantTemplate): void {
    this.form.group.set({ ...this.form.group(), ...(t.settings as Partial<GroupSettings>), enable_product_groups: true });
    this.form.templateNote.set(`${t.description} — لم يُحفظ بعد.`);
  }

  protected addWord(event: Event): void {
    event.preventDefault();
    const input = event.target as HTMLInputElement;
    const word = input.value.trim();
    const words = this.form.group().variant_words;
    if (word && !words.includes(word)) this.set('variant_words', [...words, word]);
    input.value = '';
  }

  protected removeWord(word: string): void {
    this.set('variant_words', this.form.group().variant_words.filter((w) => w !== word));
  }
}
