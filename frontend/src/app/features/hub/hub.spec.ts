import { describe, expect, it } from 'vitest';
import { memoryStore } from '../../core/storage/web-storage';
import { greeting, noteOpened, readPins, searchHub, shownRecents, togglePin } from './hub-rules';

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
    togglePin(store, '/a');
    togglePin(store, '/b');
    togglePin(store, '/c');
    togglePin(store, '/a');
    expect(readPins(store)).toEqual(['/b', '/c']);
    let recents: string[] = [];
    for (const r of ['/1', '/2', '/3', '/b', '/4', '/5', '/6', '/7', '/8', '/2']) recents = noteOpened(store, r);
    expect(recents).toEqual(['/2', '/8', '/7', '/6', '/5', '/4', '/b', '/3']);
    expect(shownRecents(recents, readPins(store))).toEqual(['/2', '/8', '/7', '/6', '/5', '/4']);
  });

  it.each([[0, 'صباح الخير'], [11, 'صباح الخير'], [12, 'طاب يومك'], [16, 'طاب يومك'], [17, 'مساء الخير'], [23, 'مساء الخير']])('at %i the greeting is %s', (h, text) => {
    expect(greeting(h)).toBe(text);
  });
});
