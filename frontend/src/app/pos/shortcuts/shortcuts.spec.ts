import { describe, expect, it } from 'vitest';
import { SHORTCUT_ACTIONS, itemOf } from './shortcut-catalogue';
import { COMBO_CHECK_TEXTS, checkCombo, comboOf, displayCombo } from './key-combo';
import { itemGroups } from './item-bindings';
import { Overrides, assign, importJson, layerOf, matchCombo, resetAction, sanitizeOverrides, setCombos } from './shortcut-layers';

const key = (code: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey', boolean>> = {}, k = '') =>
  ({ code, key: k, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

describe('key combinations', () => {
  it.each([
    [key('F10'), 'F10'], [key('KeyD', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+KeyD'], [key('KeyD', { metaKey: true }), 'Ctrl+KeyD'],
    [key('F12', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+F12'], [key('ArrowDown', { altKey: true }), 'Alt+ArrowDown'],
    [key('', {}, 'q'), 'KeyQ'], [key('', { shiftKey: true }, '?'), 'Shift+Slash'], [key('', {}, 'Esc'), 'Escape'],
    [key('ShiftLeft', { shiftKey: true }), null], [key('', {}, 'Dead'), null],
  ])('%j reads %s', (e, combo) => expect(comboOf(e)).toBe(combo));

  it.each([
    ['Ctrl+Shift+KeyD', 'Ctrl+Shift+D'], ['Alt+ArrowUp', 'Alt+↑'], ['NumpadSubtract', 'Num −'], ['Numpad7', 'Num 7'], ['Shift+Slash', 'Shift+/'],
    ['Ctrl+Delete', 'Ctrl+Del'], ['Alt+Digit8', 'Alt+8'],
  ])('%s is shown %s', (combo, shown) => expect(displayCombo(combo)).toBe(shown));

  it.each([
    ['Escape', { error: COMBO_CHECK_TEXTS.reserved }], ['ArrowLeft', { error: COMBO_CHECK_TEXTS.reserved }], ['KeyA', { error: COMBO_CHECK_TEXTS.printing }],
    ['Shift+Digit3', { error: COMBO_CHECK_TEXTS.printing }], ['Ctrl+Digit4', { error: COMBO_CHECK_TEXTS.browser }], ['Alt+F4', { error: COMBO_CHECK_TEXTS.browser }],
    ['F5', { warning: 'تنبيه: هذه التركيبة يعيد تحميل الصفحة في المتصفح — ستُستبدل وظيفتها داخل نقطة البيع' }], ['Ctrl+Alt+KeyK', { warning: null }],
  ])('binding %s', (combo, verdict) => expect(checkCombo(combo)).toEqual(verdict));
});

describe('matching a key press', () => {
  const layer = layerOf();
  const free = { dialogOpen: false, inTextField: false, fieldEmpty: true };
  const typing = { dialogOpen: false, inTextField: true, fieldEmpty: false };
  it.each<[string, string, typeof free, string | null]>([
    ['a payment key', 'F10', free, 'pay.cash'],
    ['a payment key while typing', 'F9', typing, 'pay.card'],
    ['a payment key over a dialog', 'F10', { ...free, dialogOpen: true }, null],
    ['the guide over a dialog', 'F1', { ...free, dialogOpen: true }, 'tools.help'],
    ['Delete in an empty field', 'Delete', { ...typing, fieldEmpty: true }, 'cart.remove_line'],
    ['Delete while typing', 'Delete', typing, null],
    ['NumpadAdd in a search field with text', 'NumpadAdd', typing, null],
    ['Ctrl+D while typing', 'Ctrl+KeyD', typing, 'invoice.discount'],
    ['the mute key while typing', 'Ctrl+KeyM', typing, 'tools.mute'],
    ['"a" typed in the search', 'KeyA', typing, null],
    ['Shift+/ typed in a field', 'Shift+Slash', typing, null],
    ['an unbound key', 'F5', free, null],
  ])('%s', (_, combo, facts, action) => expect(matchCombo(layer, combo, facts)).toBe(action));

  it('has the 62 actions, each with at most two keys and no key twice', () => {
    expect(SHORTCUT_ACTIONS).toHaveLength(62);
    const all = SHORTCUT_ACTIONS.flatMap((a) => a.defaults);
    expect(new Set(all).size).toBe(all.length);
    expect(SHORTCUT_ACTIONS.every((a) => a.defaults.length <= 2)).toBe(true);
  });
});

describe('layers', () => {
  const base = (shop: Overrides) => (id: string) => shop[id] ?? SHORTCUT_ACTIONS.find((a) => a.id === id)?.defaults ?? [];

  it('Ctrl+F given to mute leaves the search without a key; resetting the search takes Ctrl+F back', () => {
    const first = assign(layerOf(), {}, base({}), 'tools.mute', 0, 'Ctrl+KeyF');
    expect(first.lost).toBe('catalog.focus_search');
    expect(first.overrides).toEqual({ 'tools.mute': ['Ctrl+KeyF'], 'catalog.focus_search': [] });
    const after = layerOf(first.overrides);
    expect(matchCombo(after, 'Ctrl+KeyF', { dialogOpen: false, inTextField: false, fieldEmpty: true })).toBe('tools.mute');
    const reset = resetAction(after, first.overrides, base({}), 'catalog.focus_search');
    expect(reset).toEqual({ 'tools.mute': [] });
    expect(layerOf(reset).get('catalog.focus_search')).toEqual(['Ctrl+KeyF']);
  });

  it('a user override equal to the shop one is not kept; the user layer goes over the shop layer', () => {
    const shop = { 'pay.cash': ['F5'] };
    expect(setCombos({}, base(shop), 'pay.cash', ['F5'])).toEqual({});
    expect(setCombos({}, base(shop), 'pay.cash', ['F10'])).toEqual({ 'pay.cash': ['F10'] });
    expect(layerOf(shop, { 'pay.card': ['F8'] }).get('pay.cash')).toEqual(['F5']);
    expect(layerOf(shop, { 'pay.cash': ['F6'] }).get('pay.cash')).toEqual(['F6']);
  });

  it('a second slot is appended, a third key replaces the given slot, and an item id binds after the actions', () => {
    const two = assign(layerOf(), {}, base({}), 'pay.cash', 1, 'Alt+KeyK');
    expect(two.overrides['pay.cash']).toEqual(['F10', 'Alt+KeyK']);
    const replaced = assign(layerOf(two.overrides), two.overrides, base({}), 'pay.cash', 0, 'Alt+KeyJ');
    expect(replaced.overrides['pay.cash']).toEqual(['Alt+KeyJ', 'Alt+KeyK']);
    const item = assign(layerOf(), {}, base({}), 'product:12', 0, 'Alt+KeyZ');
    expect([...layerOf(item.overrides).keys()].at(-1)).toBe('product:12');
  });

  it.each([
    ['not JSON', 'pos shortcuts', null],
    ['no v', '{"overrides":{}}', null],
    ['v 2', '{"v":2,"overrides":{"pay.cash":["F5"]}}', null],
    ['overrides a list', '{"v":1,"overrides":[]}', null],
    ['unknown ids and bad entries dropped', '{"v":1,"overrides":{"pay.nope":["F5"],"pay.cash":["F5",3,"","F6","F7"],"tools.mute":"F2","fund:3":["Alt+Digit1"],"shelf:2":["F8"]}}',
      { 'pay.cash': ['F5', 'F6'], 'fund:3': ['Alt+Digit1'] }],
  ])('a shortcut file: %s', (_, text, result) => expect(importJson(text)).toEqual(result));

  it('reads item ids and a corrupt cache as nothing', () => {
    expect([itemOf('fund:3'), itemOf('category:'), itemOf('shelf:2'), itemOf('product:12')]).toEqual([{ kind: 'fund', id: '3' }, null, null, { kind: 'product', id: '12' }]);
    expect(sanitizeOverrides('{')).toEqual({});
  });
});

describe('item bindings on the settings page', () => {
  it('lists the bank funds, categories and favourites, keeps bound products and marks bound items that are gone', () => {
    const groups = itemGroups({
      bankFunds: [{ id: 3, name: 'بنك فلسطين' }], categories: [{ id: 7, name: 'ألبان' }], favourites: [{ id: 1, name: 'شاي أخضر' }],
      products: new Map([['1', { id: 1, name: 'شاي أخضر' }], ['4', { id: 4, name: 'زيت زيتون' }]]),
      bound: ['product:4', 'fund:9', 'category:7', 'product:99', 'tools.mute', 'shelf:2'],
    });
    expect(groups.map((g) => [g.title, g.rows.map((r) => [r.id, r.label, r.missing])])).toEqual([
      ['التحويل إلى حساب بنكي بعينه', [['fund:3', 'تحويل إلى «بنك فلسطين»', false], ['fund:9', 'تحويل إلى «حساب غير متاح»', true]]],
      ['فئات الأصناف', [['category:7', 'فئة «ألبان»', false]]],
      ['الأصناف المفضلة', [['product:1', 'إضافة «شاي أخضر»', false], ['product:4', 'إضافة «زيت زيتون»', false], ['product:99', 'إضافة «صنف غير موجود»', true]]],
    ]);
  });
});
