import { describe, expect, it } from 'vitest';
import { foldArabic } from '../core/regional/arabic-fold';
import { NAV_GROUPS, NavAccess, currentGroupId, locationOf, navEntries, railActive, visibleGroups } from '../domain/navigation/nav-catalogue';
import { screenAccess } from './screen-list';
import { Feature } from '../core/settings/store-settings.service';

function access(permissions: string[] | '*', features: Feature[] = []): NavAccess {
  return {
    can: (p) => permissions === '*' || (Array.isArray(p) ? p : [p]).some((x) => permissions.includes(x)),
    featureOn: (f) => features.includes(f),
    permissionOf: (route) => screenAccess(route)?.permission,
  };
}

const labels = (a: NavAccess, filter = '') => visibleGroups(a, filter).flatMap((g) => g.items.map((i) => i.label));

describe('navigation catalogue', () => {
  it('holds 78 items in 8 groups', () => {
    expect(NAV_GROUPS).toHaveLength(8);
    expect(NAV_GROUPS.flatMap((g) => g.items)).toHaveLength(78);
  });

  it.each<[string, string, string]>([
    ['ALEF with hamza and a final haa', 'إدارة الصيدليه', 'اداره الصيدليه'],
    ['diacritics and tatweel', 'مُـــحَاسَبَة ', 'محاسبه'],
    ['alef maqsura', 'مستوى', 'مستوي'],
  ])('folds %s', (_, text, folded) => {
    expect(foldArabic(text)).toBe(folded);
  });

  it('shows a storekeeper only the screens of their rights and the enabled features', () => {
    const clerk = access(['inventory.view', 'products.view'], ['inventory', 'pos']);
    expect(labels(clerk)).toContain('دليل الأصناف والباركود');
    expect(labels(clerk)).toContain('المخزون والمخازن');
    expect(labels(clerk)).not.toContain('لوحة التحكم');
    expect(labels(clerk)).not.toContain('الإعدادات والطباعة');
    expect(labels(access(['products.view'], []))).not.toContain('المخزون والمخازن');
  });

  it('finds the pharmacy group typed with a final haa only while pharmacy is on', () => {
    expect(labels(access('*', ['pharmacy']), 'الصيدليه')).toEqual(['التشغيلات وتواريخ الصلاحية', 'سجل الأدوية المراقبة (سموم/جدول)', 'شركات التأمين والمطالبات']);
    expect(labels(access('*', []), 'الصيدليه')).toEqual([]);
  });

  it('filters over items hidden from the side navigation but never those kept out of the hub', () => {
    expect(labels(access('*'), 'فاتورة شراء')).toContain('فاتورة شراء جديدة');
    expect(labels(access('*'), 'مركز التطبيقات')).toEqual([]);
    expect(labels(access('*'))).not.toContain('فاتورة شراء جديدة');
    expect(navEntries(access('*')).some((e) => e.route === '/hub')).toBe(false);
  });

  it.each<[string, string]>([
    ['', 'sales'], ['/', 'sales'], ['/products/5/edit', 'inventory'], ['/accounting/entries', 'accounting'], ['/settings?tab=offline', 'system'], ['/nowhere', 'sales'],
  ])('the group of %j is %s', (url, id) => {
    expect(currentGroupId(url)).toBe(id);
  });

  it.each<[string, [string, string]]>([
    ['/settings', ['الفريق والإدارة والنظام', 'الإعدادات والطباعة']],
    ['/purchases/new', ['الأصناف والمخزون والمشتريات', 'فاتورة شراء جديدة']],
    ['/clients-page/7/statement', ['الزبائن', 'كشف حساب الزبون']],
    ['/products/9/edit', ['الأصناف', 'بطاقة الصنف']],
    ['/sales/41/edit', ['الرئيسية والبيع', 'تعديل فاتورة البيع']],
    ['/sales/returns/7/edit', ['الرئيسية والبيع', 'تعديل مرتجع البيع']],
    ['/sales/returns/new?client=3', ['الرئيسية والبيع', 'مرتجع بيع']],
    ['/users/4/edit', ['الفريق والإدارة والنظام', 'تعديل بيانات المستخدم']],
    ['/funds/4/statement?from=2026-01-01', ['الصناديق', 'كشف حركة الصندوق']],
    ['/purchases/17', ['المشتريات', 'تفاصيل الشراء']],
    ['/somewhere', ['كستو ERP', 'نظام إدارة الأعمال']],
  ])('the header names %s', (url, where) => {
    expect(locationOf(url)).toEqual(where);
  });

  it.each<[number, boolean | null, string, boolean]>([
    [1300, null, '/dashboard', true],
    [1300, false, '/dashboard', false],
    [1500, null, '/dashboard', false],
    [1500, null, '/products', true],
    [1500, true, '/dashboard', true],
    [900, true, '/products', false],
  ])('at %d px with choice %j on %s the rail is %s', (width, userChoice, url, rail) => {
    expect(railActive({ width, userChoice, auto: false, url })).toBe(rail);
  });
});
