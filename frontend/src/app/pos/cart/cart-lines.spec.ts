import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { computed, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { afterEach, describe, expect, it } from 'vitest';
import { SoundService } from '../../core/notices/sound.service';
import { defaultShopSettings } from '../../core/settings/shop-settings';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { PosCartService } from '../../domain/cart/pos-cart.service';

function setUp(shopMode: string) {
  const base = defaultShopSettings();
  const settings = signal({ ...base, groupSettings: { ...base.groupSettings, variant_sale_mode: shopMode } });
  TestBed.configureTestingModule({
    providers: [provideHttpClient(), provideHttpClientTesting(), { provide: SoundService, useValue: { play: () => undefined } },
      { provide: StoreSettingsService, useValue: { settings, shopDecimals: () => 2, regionalSettings: computed(() => settings().regional) } }],
  });
  return TestBed.inject(PosCartService);
}

afterEach(() => TestBed.resetTestingModule());

const shirt = (mode?: string) => ({ id: 9, product_name: 'قميص', sale_price: '45.00', is_variant_parent: true, ...(mode ? { group_config: { variant_sale_mode: mode } } : {}) }) as CatalogProduct;

describe('the cart\'s lines', () => {
  it.each<[string, string, string | undefined, boolean]>([
    ['the shop asks, the group says nothing', 'ask', undefined, true],
    ['the shop is strict', 'strict', undefined, false],
    ['the group is flexible in a strict shop', 'strict', 'flexible', true],
    ['the group is strict in a shop that asks', 'ask', 'strict', false],
  ])('a variant parent when %s', (_name, shopMode, groupMode, added) => {
    const cart = setUp(shopMode);
    expect(cart.addProductToInvoice(shirt(groupMode))).toBe(added);
    expect(cart.selectedItems().length).toBe(added ? 1 : 0);
  });

  it('takes a line of no product at its price, and refuses nothing', () => {
    const cart = setUp('strict');
    expect(cart.addFreeLine('متفرقات سريعة (حاسبة)', 0)).toBe(false);
    expect(cart.addFreeLine('متفرقات سريعة (حاسبة)', 36.125)).toBe(true);
    expect(cart.selectedItems()).toEqual([{ product_name: 'متفرقات سريعة (حاسبة)', unit_name: 'حبة', conversion_factor: 1, quantity: 1, price: 36.125, total_price: 36.13, is_checked: false }]);
  });

  it('brings a typed price back to the general one', () => {
    const cart = setUp('strict');
    cart.addProductToInvoice({ id: 1, product_name: 'شاي', sale_price: '12.50' } as CatalogProduct, { quantity: 2 });
    cart.updateItemPrice(0, 7);
    expect(cart.totals().grandTotal).toBe(14_000);
    cart.resetItemPrice(0);
    expect(cart.selectedItems()[0]).toMatchObject({ price: 12.5, total_price: 25 });
  });
});
