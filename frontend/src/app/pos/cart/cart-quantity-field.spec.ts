import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { afterEach, describe, expect, it } from 'vitest';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { KitQuantityInput } from '../../shared/input/quantity-input';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { CartQuantityField } from './cart-quantity-field';
import { PosCartService } from '../../domain/cart/pos-cart.service';

const tea = { id: 1, product_name: 'شاي أخضر', sale_price: '12.50', unit: 'حبة' } as CatalogProduct;

@Component({
  imports: [KitQuantityInput],
  template: `
    @for (l of cart.selectedItems(); track $index; let i = $index) {
      <kit-quantity-input #qty [testId]="'qty-' + i" restoreRefused [value]="quantities.lineValue(l)"
        (valueChange)="quantities.typed(i, $event, qty)" (refused)="quantities.refused($event)" />
    }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
class CartLines {
  readonly cart = inject(PosCartService);
  readonly quantities = inject(CartQuantityField);
}

afterEach(() => TestBed.resetTestingModule());

describe('a cart line\'s quantity field', () => {
  it.each<[string, boolean, string, number, string, string[]]>([
    ['a quantity the cart takes', true, '4', 4, '4', []],
    ['a quantity the edit guard refuses: the field shows the line\'s again', false, '4', 2, '2', []],
    ['a negative quantity: refused with the pointer to returns', true, '-1', 2, '2', ['الكمية يجب أن تكون أكبر من صفر|لإرجاع صنف استخدم «المرتجعات» لا كميةً سالبة']],
  ])('%s', async (_label, editable, typed, quantity, shown, told) => {
    const errors: string[] = [];
    let guardAsked = 0;
    TestBed.configureTestingModule({
      providers: [provideHttpClient(), provideHttpClientTesting(), { provide: SoundService, useValue: { play: () => undefined } }],
    });
    const notices = TestBed.inject(NoticeService);
    notices.error = (title: string, detail?: string | null) => (errors.push(`${title}|${detail ?? ''}`), '');
    const cart = TestBed.inject(PosCartService);
    cart.addProductToInvoice(tea, { quantity: 2 });
    cart.guard = { canEdit: () => (guardAsked++, editable), allowAdd: () => true };
    const fixture = TestBed.createComponent(CartLines);
    const settle = async () => { fixture.detectChanges(); await fixture.whenStable(); };
    await settle();
    const field = (fixture.nativeElement as HTMLElement).querySelector('[data-testid="qty-0"]') as HTMLInputElement;
    field.value = typed;
    field.dispatchEvent(new Event('input'));
    await settle();
    field.dispatchEvent(new Event('blur'));
    await settle();
    expect(cart.selectedItems()[0].quantity).toBe(quantity);
    expect(field.value).toBe(shown);
    expect(errors).toEqual(told);
    // The guard is asked once for the typed quantity, never again for the field's own echo.
    expect(guardAsked).toBe(typed.startsWith('-') ? 0 : 1);
  });
});
