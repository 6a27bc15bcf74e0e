import { describe, expect, it } from 'vitest';
import { memoryStore } from '../../core/storage/web-storage';
import { PINS_KEY, RECENTS_KEY, greeting, hubLists, noteOpened, readPins, readRecents, searchHub, shownRecents, togglePin } from './hub-rules';

const e = (label: string, groupTitle = 'المبيعات', keywords = '') => ({ label, groupTitle, keywords, route: '/' + label });

describe('hub', () => {
  const entries = [e('إدارة الأصول', 'المالية'), e('الأصناف', 'المخزون', 'منتجات'), e('الزبائن'), e('سلة المحذوفات', 'الإدارة', 'استرجاع'), e('ميزان المراجعة', 'المالية'), e('فاتورة شراء', 'المشتريات')];

  it.each([
    ['ادارة', ['إدارة الأصول', 'سلة المحذوفات']],
    ['فاتوره', ['فاتورة شراء']],
    ['ال', ['الأصناف', 'الزبائن', 'إدارة الأصول', 'سلة المحذوفات', 'ميزان المراجعة', 'فاتورة شراء']],
    ['المالية', ['إدارة الأصول', 'ميزان المراجعة']],
    ['منتجات', ['الأصناف']],
    ['  ', ['إدارة الأصول', 'الأصناف', 'الزبائن', 'سلة المحذوفات', 'ميزان المراجعة', 'فاتورة شراء']],
    ['xyz', []],
  ])('%j finds %j, best rank first then Arabic order', (q, labels) => {
    expect(searchHub(entries, q).map((x) => x.label)).toEqual(labels);
  });

  it('pins keep their order across reads; recents put the newest first, keep eight and show six without the pinned', () => {
    const store = memoryStore();
    const lists = hubLists(store, 7);
    togglePin(store, lists, '/a');
    togglePin(store, lists, '/b');
    togglePin(store, lists, '/c');
    togglePin(store, lists, '/a');
    expect(readPins(store, lists)).toEqual(['/b', '/c']);
    let recents: string[] = [];
    for (const r of ['/1', '/2', '/3', '/b', '/4', '/5', '/6', '/7', '/8', '/2']) recents = noteOpened(store, lists, r);
    expect(recents).toEqual(['/2', '/8', '/7', '/6', '/5', '/4', '/b', '/3']);
    expect(shownRecents(recents, readPins(store, lists))).toEqual(['/2', '/8', '/7', '/6', '/5', '/4']);
  });

  it('each user keeps their own pins and recents; what one pins or opens the other does not see', () => {
    const store = memoryStore();
    togglePin(store, hubLists(store, 1), '/sales');
    noteOpened(store, hubLists(store, 1), '/clients');
    togglePin(store, hubLists(store, '2'), '/expenses');
    expect(readPins(store, hubLists(store, 1))).toEqual(['/sales']);
    expect(readRecents(store, hubLists(store, 1))).toEqual(['/clients']);
    expect(readPins(store, hubLists(store, 2))).toEqual(['/expenses']);
    expect(readRecents(store, hubLists(store, 2))).toEqual([]);
    expect(store.get('kesta_hub_pins::1')).toBe('["/sales"]');
  });

  it('the lists kept before they were per user go to the first user who reads them, once', () => {
    const store = memoryStore({ [PINS_KEY]: '["/old-pin"]', [RECENTS_KEY]: '["/old-recent"]' });
    expect(readPins(store, hubLists(store, null))).toEqual([]);
    expect(store.get(PINS_KEY)).toBe('["/old-pin"]');
    const first = hubLists(store, 5);
    expect(readPins(store, first)).toEqual(['/old-pin']);
    expect(readRecents(store, first)).toEqual(['/old-recent']);
    expect(store.get(PINS_KEY)).toBeNull();
    expect(store.get(RECENTS_KEY)).toBeNull();
    expect(readPins(store, hubLists(store, 6))).toEqual([]);
    expect(readPins(store, hubLists(store, 5))).toEqual(['/old-pin']);
  });

  it('a user with lists of their own leaves the shared ones to the next user without any', () => {
    const store = memoryStore({ 'kesta_hub_pins::5': '["/mine"]', [PINS_KEY]: '["/old-pin"]' });
    expect(readPins(store, hubLists(store, 5))).toEqual(['/mine']);
    expect(readPins(store, hubLists(store, 6))).toEqual(['/old-pin']);
    expect(readPins(store, hubLists(store, 5))).toEqual(['/mine']);
  });

  it.each([[0, 'صباح الخير'], [11, 'صباح الخير'], [12, 'طاب يومك'], [16, 'طاب يومك'], [17, 'مساء الخير'], [23, 'مساء الخير']])('at %i the greeting is %s', (h, text) => {
    expect(greeting(h)).toBe(text);
  });
});
