import { afterEach, describe, expect, it } from 'vitest';
import { installSelectOnFocus, isNumberField, looksLikeNumber } from '../shared/input/select-on-focus';

function field(html: string): HTMLInputElement {
  document.body.innerHTML = html;
  return document.querySelector('input')!;
}

describe('number fields', () => {
  afterEach(() => { document.body.innerHTML = ''; });

  it.each<[string, boolean]>([
    ['<input type="number">', true],
    ['<input type="tel">', true],
    ['<input inputmode="decimal">', true],
    ['<input data-autoselect>', true],
    ['<input class="tabular-nums">', true],
    ['<input min="0">', true],
    ['<input name="unit_price">', true],
    ['<input placeholder="المبلغ المدفوع">', true],
    ['<label>الكمية <input></label>', true],
    ['<input aria-label="Discount">', true],
    ['<input value="12.50">', true],
    ['<input value="١٬٢٥٠٫٧٥ ₪">', true],
    ['<input value="-3 kg">', true],
    ['<input value="abc">', false],
    ['<input name="customer">', false],
    ['<input type="number" readonly>', false],
    ['<input type="number" disabled>', false],
    ['<input type="checkbox" name="amount">', false],
    ['<input type="range">', false],
    ['<textarea name="amount"></textarea>', false],
  ])('%s -> %s', (html, expected) => {
    document.body.innerHTML = html;
    expect(isNumberField(document.querySelector('input, textarea'))).toBe(expected);
  });

  it.each([['12.50', true], ['1,250.5', true], ['1,25', false], ['12..5', false], ['', false]])('value %j looks like a number: %s', (v, ok) => {
    expect(looksLikeNumber(v)).toBe(ok);
  });
});

describe('selection on focus and click', () => {
  let remove: () => void = () => undefined;
  afterEach(() => { remove(); document.body.innerHTML = ''; });

  function click(el: HTMLElement, from: [number, number], to: [number, number]): void {
    el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, clientX: from[0], clientY: from[1] }));
    el.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0, clientX: to[0], clientY: to[1] }));
  }

  it('selects a price field\'s whole content when it gains focus', () => {
    remove = installSelectOnFocus(document);
    const price = field('<input name="price" value="12.50">');
    price.focus();
    expect([price.selectionStart, price.selectionEnd]).toEqual([0, 5]);
  });

  it('stops selecting once the user types, so a late repeat cannot swallow the first key', async () => {
    remove = installSelectOnFocus(document);
    const cash = field('<input inputmode="decimal" value="">');
    cash.focus();
    // The first digit arrives before the repeats have run.
    cash.value = '1';
    cash.setSelectionRange(1, 1);
    cash.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((r) => setTimeout(r, 120));
    expect([cash.selectionStart, cash.selectionEnd]).toEqual([1, 1]);
  });

  it('selects on a plain click, but keeps a partial selection made by dragging', () => {
    remove = installSelectOnFocus(document);
    const price = field('<input name="price" value="12.50">');
    price.focus();
    price.setSelectionRange(2, 2);
    click(price, [10, 10], [13, 12]);
    expect([price.selectionStart, price.selectionEnd]).toEqual([0, 5]);
    price.setSelectionRange(1, 3);
    click(price, [10, 10], [40, 10]);
    expect([price.selectionStart, price.selectionEnd]).toEqual([1, 3]);
  });

  it('leaves other fields alone, and stops once removed', () => {
    remove = installSelectOnFocus(document);
    const name = field('<input name="customer" value="سامر">');
    name.focus();
    name.setSelectionRange(1, 1);
    click(name, [1, 1], [1, 1]);
    expect([name.selectionStart, name.selectionEnd]).toEqual([1, 1]);
    remove();
    const price = field('<input name="price" value="9">');
    price.setSelectionRange(1, 1);
    price.focus();
    expect(price.selectionStart).toBe(price.selectionEnd);
  });
});
