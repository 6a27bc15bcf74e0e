import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, fromNumber, moneyToText } from '../../../core/money';
import { KitDialogFrame } from '../../../shared';
import { isTextField } from '../text-field';
import { CatalogProduct } from '../../../domain/catalog/catalog-product';
import {
  AxisFilter, VariantKeyRuns, axesOf, childByCode, countIfToggled, passes, readVariantRun, toggled, variantLabel, variantTotal,
} from '../../../domain/cart/variant-picker';

export interface VariantPickerData {
  parent: CatalogProduct;
  children: CatalogProduct[];
  /** The group lets the system choose the child (mode "ask"). */
  systemAllowed: boolean;
  decimals: MoneyDecimals;
}

/** What a read of typed keys may change. */
interface PickerState {
  filter: AxisFilter;
  quantities: ReadonlyMap<string, number>;
  highlight: number;
  message: string | null;
}

export type VariantPickerResult = { kind: 'parent' } | { kind: 'children'; picks: { product: CatalogProduct; quantity: number }[] };

/** Picks the sizes or colours of a variant group, with a quantity for each. */
@Component({
  selector: 'app-pos-variant-picker-modal',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="name" testId="variant-picker" size="wide">
      @for (axis of axes; track axis.name) {
        <div class="variant-picker__axis">
          <span class="muted">{{ axis.name }}</span>
          @for (v of axis.values; track v) {
            <button type="button" class="btn btn--small" [class.is-active]="isOn(axis.name, v)" [attr.aria-pressed]="isOn(axis.name, v)"
              [attr.data-testid]="'variant-filter-' + v" (click)="toggle(axis.name, v)">{{ v }} ({{ countIf(axis.name, v) }})</button>
          }
        </div>
      }
      <div class="variant-picker__list" role="listbox">
        @for (c of visible(); track c.id; let i = $index) {
          <div class="variant-picker__row" role="option" [class.is-active]="i === highlight()" [attr.aria-selected]="i === highlight()"
            [attr.data-testid]="'variant-row-' + i" (click)="highlight.set(i)">
            <span>{{ label(c) }}</span>
            <span>{{ text(price(c)) }}</span>
            <span class="muted">المخزون {{ c.stock_quantity ?? '—' }}</span>
            <span class="variant-picker__qty">
              <button type="button" class="btn btn--small" aria-label="إنقاص" (click)="step(c, -1)">−</button>
              <b [attr.data-testid]="'variant-qty-' + i">{{ qty(c) }}</b>
              <button type="button" class="btn btn--small" aria-label="زيادة" [attr.data-testid]="'variant-plus-' + i" (click)="step(c, 1)">+</button>
            </span>
          </div>
        } @empty {
          <p class="muted">لا متغيّرات بهذه الخيارات</p>
        }
      </div>
      @if (message(); as m) { <p class="variant-picker__error" role="alert" data-testid="variant-message">{{ m }}</p> }
      <p>العدد <b data-testid="variant-count">{{ count() }}</b> · المجموع <b data-testid="variant-total">{{ text(total()) }}</b></p>
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="variant-confirm" (click)="confirm()">إضافة للسلة</button>
        @if (data.systemAllowed) {
          <button type="button" class="btn" data-testid="variant-system" (click)="ref.close({ kind: 'parent' })">دع النظام يختار (0)</button>
        }
        <button type="button" class="btn" (click)="ref.close()">إلغاء (Esc)</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .variant-picker__axis { display: flex; flex-wrap: wrap; gap: 6px; align-items: center; margin-bottom: 8px; }
    .variant-picker__list { max-height: 50vh; overflow: auto; }
    .variant-picker__row { display: grid; grid-template-columns: 1fr 80px 90px auto; gap: 8px; align-items: center; padding: 6px; border-radius: 6px; cursor: pointer; }
    .variant-picker__row.is-active { background: var(--k-accent-soft, #e8f0fe); }
    .variant-picker__qty { display: inline-flex; gap: 6px; align-items: center; }
    .variant-picker__error { color: var(--k-danger, #b42318); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class VariantPickerDialog {
  protected readonly data = inject<VariantPickerData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<VariantPickerResult>>(DialogRef);
  protected readonly name = String(this.data.parent.product_name ?? '');
  protected readonly axes = axesOf(this.data.children);
  private readonly filter = signal<AxisFilter>(new Map());
  private readonly quantities = signal<ReadonlyMap<string, number>>(new Map());
  protected readonly highlight = signal(0);
  protected readonly message = signal<string | null>(null);
  protected readonly visible = computed(() => this.data.children.filter((c) => passes(c, this.filter())));
  protected readonly count = computed(() => [...this.quantities().values()].reduce((s, q) => s + q, 0));
  protected readonly total = computed(() => variantTotal(this.data.children, this.quantities()));
  private readonly keys = new VariantKeyRuns<PickerState>({
    read: (run: string) => this.readRun(run),
    save: (): PickerState => ({ filter: this.filter(), quantities: this.quantities(), highlight: this.highlight(), message: this.message() }),
    restore: (state) => {
      this.filter.set(state.filter);
      this.quantities.set(state.quantities);
      this.highlight.set(state.highlight);
      this.message.set(state.message);
    },
  });

  constructor() {
    const onKey = (e: KeyboardEvent) => this.onKey(e);
    document.addEventListener('keydown', onKey);
    inject(DestroyRef).onDestroy(() => {
      document.removeEventListener('keydown', onKey);
      this.keys.cancel();
    });
  }

  protected label = variantLabel;
  protected price = (c: CatalogProduct) => Number(c.sale_price) || 0;
  protected text(x: number): string {
    return moneyToText(fromNumber(x), this.data.decimals);
  }
  protected qty(c: CatalogProduct): number {
    return this.quantities().get(String(c.id)) ?? 0;
  }
  protected isOn(axis: string, value: string): boolean {
    return this.filter().get(axis)?.has(value) ?? false;
  }
  protected countIf(axis: string, value: string): number {
    return countIfToggled(this.data.children, this.filter(), axis, value);
  }

  protected toggle(axis: string, value: string): void {
    this.filter.set(toggled(this.filter(), axis, value));
    this.highlight.set(0);
  }

  protected step(c: CatalogProduct, delta: number): void {
    const next = new Map(this.quantities());
    next.set(String(c.id), Math.max(0, this.qty(c) + delta));
    this.quantities.set(next);
  }

  protected confirm(): void {
    const picks = this.data.children.map((product) => ({ product, quantity: this.qty(product) })).filter((p) => p.quantity > 0);
    if (picks.length) return this.ref.close({ kind: 'children', picks });
    const highlighted = this.visible()[this.highlight()];
    if (highlighted) this.ref.close({ kind: 'children', picks: [{ product: highlighted, quantity: 1 }] });
  }

  private scanned(code: string): void {
    const child = childByCode(this.data.children, code);
    if (!child) {
      this.message.set(`الباركود ${code.trim()} ليس من متغيّرات «${this.name}»`);
      return;
    }
    this.message.set(null);
    if (!passes(child, this.filter())) this.filter.set(new Map());
    this.step(child, 1);
    this.highlight.set(this.visible().indexOf(child));
  }

  private readRun(run: string): void {
    const action = readVariantRun(run, this.data.systemAllowed);
    const current = this.visible()[this.highlight()];
    switch (action.kind) {
      case 'scan': return this.scanned(action.code);
      case 'system': return this.ref.close({ kind: 'parent' });
      case 'step': if (current) this.step(current, action.delta); return;
      case 'nth': {
        const child = this.visible()[action.index];
        if (child) this.step(child, 1);
        return;
      }
    }
  }

  private onKey(e: KeyboardEvent): void {
    if (isTextField(e.target)) return;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const last = this.visible().length - 1;
      this.highlight.set(Math.max(0, Math.min(last, this.highlight() + (e.key === 'ArrowDown' ? 1 : -1))));
      return;
    }
    if (e.key === 'Enter') {
      e.preventDefault();
      const run = this.keys.enter(e.timeStamp);
      if (run.length >= 3) this.scanned(run);
      else this.confirm();
      return;
    }
    if (e.key.length !== 1 || e.ctrlKey || e.altKey || e.metaKey) return;
    e.preventDefault();
    this.keys.key(e.key, e.timeStamp);
  }
}
