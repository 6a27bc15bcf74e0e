import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { normalizeSearchText as normalize } from '../../offline/search/normalize';
import { ACTION_BY_ID, SHORTCUT_ACTIONS, SHORTCUT_GROUPS } from './shortcut-catalogue';
import { checkCombo, comboOf, displayCombo, isModifierOnly } from './key-combo';
import { IMPORT_TEXTS } from './shortcut-layers';
import { PosShortcutService, ShortcutLayer } from './pos-shortcut.service';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { itemGroups } from './item-bindings';

const HINTS: Record<ShortcutLayer, string> = {
  user: 'اضغط «تسجيل» بجانب أي إجراء ثم اضغط التركيبة التي تريدها. الإعداد خاص بحسابك ويتبعك على كل جهاز.',
  store: 'ما تضبطه هنا يصل كل كاشير لم يغيّر ذلك الإجراء بنفسه.',
};

/** The settings page of the tills' keys: the user's own, and (for managers) the shop's defaults. */
@Component({
  selector: 'app-pos-shortcuts-settings',
  templateUrl: './pos-shortcuts-settings.component.html',
  styleUrl: './shortcuts.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PosShortcutsSettingsComponent {
  protected readonly shortcuts = inject(PosShortcutService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  protected readonly groups = SHORTCUT_GROUPS;
  protected readonly hints = HINTS;
  protected readonly display = displayCombo;
  protected readonly layer = signal<ShortcutLayer>('user');
  protected readonly query = signal('');
  /** The row and slot waiting for a key, and what the modifiers pressed so far show. */
  protected readonly recording = signal<{ id: string; slot: number; partial: string } | null>(null);
  protected readonly mayManage = computed(() => this.auth.can('settings.manage'));
  private readonly catalog = inject(PosCatalogService);
  private readonly payments = inject(PosPaymentService);

  /** The shop's items a key may name, grouped, with any bound item that is gone. */
  protected readonly itemRows = computed(() => {
    const q = normalize(this.query().trim());
    const layer = this.layer();
    const products = new Map([...this.catalog.productsById()].map(([id, p]) => [id, { id, name: String(p.product_name ?? '') }]));
    const groups = itemGroups({
      bankFunds: this.payments.bankFunds().map((f) => ({ id: f.id, name: f.name })),
      categories: this.catalog.categories().filter((c) => c.is_active !== false),
      favourites: this.catalog.favorites.ids().map((id) => products.get(String(id))).filter((p): p is { id: string; name: string } => !!p),
      products, bound: this.shortcuts.dynamicIds(layer),
    });
    return groups.map((g) => ({
      ...g, rows: g.rows.filter((r) => !q || [r.label, g.title].some((t) => normalize(t).includes(q)) || this.shortcuts.combosFor(r.id, layer).some((c) => normalize(displayCombo(c)).includes(q))),
    })).filter((g) => g.rows.length);
  });
  /** The action groups, then the item groups, as the page lists them. */
  protected readonly sections = computed(() => [
    ...this.rows().map((g) => ({ key: g.group.id as string, title: g.group.title, rows: g.actions.map((a) => ({ id: a.id, label: a.label, when: a.when, missing: false })) })),
    ...this.itemRows().map((g) => ({ key: `items-${g.id}`, title: g.title, rows: g.rows.map((r) => ({ ...r, when: 'no-modal' as const })) })),
  ]);
  private readonly itemLabels = computed(() => new Map(this.itemRows().flatMap((g) => g.rows.map((r) => [r.id, r.label] as const))));

  private labelOf(id: string): string {
    return ACTION_BY_ID.get(id)?.label ?? this.itemLabels().get(id) ?? id;
  }

  protected readonly rows = computed(() => {
    const q = normalize(this.query().trim());
    const layer = this.layer();
    return SHORTCUT_GROUPS.map((g) => ({
      group: g,
      actions: SHORTCUT_ACTIONS.filter((a) => a.group === g.id).filter((a) => !q
        || [a.label, g.title].some((t) => normalize(t).includes(q))
        || this.shortcuts.combosFor(a.id, layer).some((c) => normalize(displayCombo(c)).includes(q))),
    })).filter((g) => g.actions.length);
  });

  constructor() {
    void this.catalog.loadCatalog();
    void this.payments.load();
    const onKey = (e: KeyboardEvent) => void this.capture(e);
    window.addEventListener('keydown', onKey, true);
    inject(DestroyRef).onDestroy(() => window.removeEventListener('keydown', onKey, true));
  }

  protected combos(a: { id: string }): readonly string[] {
    return this.shortcuts.combosFor(a.id, this.layer());
  }

  protected customized(a: { id: string }): boolean {
    return this.shortcuts.isCustomized(a.id, this.layer());
  }

  protected fromShop(a: { id: string }): boolean {
    return this.layer() === 'user' && this.shortcuts.isCustomized(a.id, 'store');
  }

  protected resetTitle(a: { id: string }): string {
    const base = this.shortcuts.baselineFor(a.id, this.layer());
    return `استعادة الافتراضي: ${base.length ? base.map(displayCombo).join(' / ') : 'بلا اختصار'}`;
  }

  protected record(id: string, slot: number): void {
    this.recording.set({ id, slot, partial: '' });
  }

  /** The next key on the whole window, before any other handler. */
  private async capture(e: KeyboardEvent): Promise<void> {
    const r = this.recording();
    if (!r) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (e.key === 'Escape' && !e.ctrlKey && !e.altKey && !e.shiftKey) return this.recording.set(null);
    if (isModifierOnly(e)) {
      const mods = [e.ctrlKey || e.metaKey ? 'Ctrl' : '', e.altKey ? 'Alt' : '', e.shiftKey ? 'Shift' : ''].filter(Boolean).join('+');
      return this.recording.set({ ...r, partial: mods ? `${mods}+…` : '' });
    }
    const combo = comboOf(e);
    if (!combo) return;
    this.recording.set(null);
    await this.apply(r.id, r.slot, combo);
  }

  private async apply(id: string, slot: number, combo: string): Promise<void> {
    const layer = this.layer();
    const label = this.labelOf(id);
    const check = checkCombo(combo);
    if ('error' in check) return void this.notices.error(check.error);
    const mine = this.shortcuts.combosFor(id, layer);
    if (mine.includes(combo) && mine.indexOf(combo) !== slot) return void this.notices.info('هذه التركيبة معيّنة لهذا الإجراء أصلاً');
    const holder = this.shortcuts.findConflict(combo, id, layer);
    if (holder) {
      const answer = await this.confirm.ask({
        title: displayCombo(combo), message: `مستخدمة لـ«${this.labelOf(holder)}». استبدالها يزيلها من هناك.`,
        confirmLabel: 'استبدال', cancelLabel: 'إلغاء', type: 'warning',
      });
      if (answer.choice !== 'confirm') return;
    }
    try {
      const lost = await this.shortcuts.assign(id, slot, combo, layer);
      const text = `«${label}» ← ${displayCombo(combo)}`;
      if (lost) this.notices.warning(text, `أُزيلت التركيبة من «${this.labelOf(lost)}»`);
      else if (check.warning) this.notices.warning(text, check.warning);
      else this.notices.success(text);
    } catch (error) {
      this.notices.error(error instanceof Error ? error.message : String(error));
    }
  }

  protected async remove(id: string, combo: string): Promise<void> {
    await this.run(() => this.shortcuts.removeCombo(id, combo, this.layer()));
  }

  protected async reset(id: string): Promise<void> {
    await this.run(() => this.shortcuts.resetAction(id, this.layer()));
  }

  protected async resetAll(): Promise<void> {
    const store = this.layer() === 'store';
    const answer = await this.confirm.ask({
      title: 'استعادة كل الافتراضيات',
      message: store ? 'ستُحذف افتراضيات المحل ويعود كل الكاشيرات لافتراضيات النظام (عدا ما عدّله كلٌّ بنفسه). متابعة؟'
        : 'ستُحذف كل تعديلاتك على اختصارات نقطة البيع وتعود للقيم الافتراضية. متابعة؟',
      confirmLabel: 'نعم، استعادة', cancelLabel: 'تراجع', type: 'warning',
    });
    if (answer.choice !== 'confirm') return;
    if (await this.run(() => this.shortcuts.resetAll(this.layer()))) this.notices.success('تمت استعادة الاختصارات الافتراضية');
  }

  private async run(fn: () => Promise<void>): Promise<boolean> {
    try {
      await fn();
      return true;
    } catch (error) {
      this.notices.error(error instanceof Error ? error.message : String(error));
      return false;
    }
  }

  protected exportFile(): void {
    const name = this.layer() === 'store' ? 'pos-shortcuts-store.json' : 'pos-shortcuts.json';
    const url = URL.createObjectURL(new Blob([this.shortcuts.exportJson(this.layer())], { type: 'application/json' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.click();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  protected async importFile(input: HTMLInputElement): Promise<void> {
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    const text = await file.text();
    try {
      if (await this.shortcuts.importJson(text, this.layer())) this.notices.success(IMPORT_TEXTS.done);
      else this.notices.error(IMPORT_TEXTS.invalid);
    } catch (error) {
      this.notices.error(error instanceof Error ? error.message : String(error));
    }
  }

  protected back(): void {
    void this.router.navigateByUrl(this.route.snapshot.queryParamMap.get('from') === 'supermarket' ? '/pos-supermarket' : '/');
  }
}
