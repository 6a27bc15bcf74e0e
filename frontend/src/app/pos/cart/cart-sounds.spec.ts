import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { afterEach, describe, expect, it } from 'vitest';
import { SoundCue, SoundService } from '../../core/notices/sound.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { PosCartService } from '../../domain/cart/pos-cart.service';

const tea = { id: 1, product_name: 'شاي أخضر', sale_price: '12.50', unit: 'حبة' } as CatalogProduct;
const rice = { id: 2, product_name: 'أرز', sale_price: '18.00', unit: 'حبة' } as CatalogProduct;

function setUp() {
  const heard: SoundCue[] = [];
  TestBed.configureTestingModule({
    providers: [provideHttpClient(), provideHttpClientTesting(), { provide: SoundService, useValue: { play: (c: SoundCue) => heard.push(c) } }],
  });
  return { cart: TestBed.inject(PosCartService), heard };
}

afterEach(() => TestBed.resetTestingModule());

describe('the cart\'s sounds', () => {
  it.each<[string, (cart: PosCartService) => void, SoundCue[]]>([
    ['a new line', (c) => c.addProductToInvoice(tea), ['added']],
    ['a scan merged into its line', (c) => { c.addProductToInvoice(tea); c.addProductToInvoice(tea); }, ['added', 'added']],
    ['a quantity of zero refused', (c) => c.addProductToInvoice(tea, { quantity: 0 }), []],
    ['a line removed', (c) => { c.addProductToInvoice(tea); c.removeProductFromInvoice(0); }, ['added', 'removed']],
    ['a removal of no line', (c) => { c.addProductToInvoice(tea); c.removeProductFromInvoice(5); }, ['added']],
    ['a quantity set to zero', (c) => { c.addProductToInvoice(tea); c.setItemQuantity(0, 0); }, ['added', 'removed']],
    ['a cart emptied after a sale', (c) => { c.addProductToInvoice(tea); c.addProductToInvoice(rice); c.clearCart(); }, ['added', 'added']],
    ['an add and a removal the edit guard stops', (c) => {
      c.addProductToInvoice(tea);
      c.guard = { canEdit: () => false, allowAdd: () => true };
      c.addProductToInvoice(rice);
      c.removeProductFromInvoice(0);
    }, ['added']],
  ])('%s', (_label, act, expected) => {
    const { cart, heard } = setUp();
    act(cart);
    expect(heard).toEqual(expected);
  });
});
