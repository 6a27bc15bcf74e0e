import { foldArabic } from '../../core/regional/arabic-fold';
import { Feature } from '../../core/settings/store-settings.service';

export interface NavDomain {
  readonly id: string;
  readonly label: string;
}

export interface NavItem {
  readonly label: string;
  readonly route: string;
  readonly icon: string;
  readonly badge?: string;
  readonly exact?: boolean;
  /** false: only in the hub and the palette. */
  readonly sidebar?: boolean;
  /** false: never in the hub and the palette. */
  readonly hub?: boolean;
  readonly action?: boolean;
  readonly requiresSetting?: Feature;
  readonly keywords?: string;
}

export interface NavGroup {
  readonly id: string;
  readonly domain: string;
  readonly title: string;
  readonly icon: string;
  readonly accent: string;
  readonly requiresSetting?: Feature;
  readonly items: readonly NavItem[];
}

export const NAV_DOMAINS: readonly NavDomain[] = [
  { id: 'all', label: 'الكل' },
  { id: 'sales', label: 'البيع والزبائن' },
  { id: 'inventory', label: 'المخزون والشراء' },
  { id: 'finance', label: 'المالية والمحاسبة' },
  { id: 'admin', label: 'الإدارة والنظام' },
];

type Mark = 's' | 'a' | Feature | { badge: string } | { keywords: string };

function item(label: string, route: string, icon: string, ...marks: Mark[]): NavItem {
  const out: { -readonly [K in keyof NavItem]: NavItem[K] } = { label, route, icon };
  for (const m of marks) {
    if (m === 's') out.sidebar = false;
    else if (m === 'a') out.action = true;
    else if (typeof m === 'string') out.requiresSetting = m;
    else if ('badge' in m) out.badge = m.badge;
    else out.keywords = m.keywords;
  }
  return out;
}

export const NAV_GROUPS: readonly NavGroup[] = [
  { id: 'sales', domain: 'sales', title: 'الرئيسية والبيع', icon: 'cash-register', accent: 'emerald', items: [
    { ...item('مركز التطبيقات', '/hub', 'grid'), hub: false },
    item('نقاط البيع (POS)', '/', 'cash-register', 's', 'pos', { badge: 'F1' }),
    item('كاشير السوبرماركت (سريع)', '/pos-supermarket', 'barcode', 'pos', { badge: 'باركود' }),
    item('لوحة التحكم', '/dashboard', 'gauge'),
    item('تقرير المبيعات', '/reports/daily-sales', 'chart'),
    item('سجل العمليات الموحد', '/operations', 'list'),
    item('الورديات', '/shifts', 'clock', 'shifts'),
  ] },
  { id: 'restaurant', domain: 'sales', title: 'المطعم والصالة', icon: 'utensils', accent: 'amber', requiresSetting: 'restaurant', items: [
    item('كاشير المطعم (POS)', '/restaurant/pos', 'cash-register'),
    item('طاولاتي', '/restaurant/my-tables', 'chair'),
    item('الصالة والطاولات', '/restaurant/tables', 'table'),
    item('شاشة المطبخ', '/restaurant/kitchen', 'fire'),
    item('إعداد القائمة والمحطات', '/restaurant/menu-setup', 'sliders', 's'),
    item('تقرير القرسونات', '/restaurant/reports', 'chart', 's'),
  ] },
  { id: 'customers', domain: 'sales', title: 'الزبائن والمبيعات الإلكترونية', icon: 'users', accent: 'sky', items: [
    item('دليل الزبائن والتحصيل', '/clients-page', 'users'),
    item('إضافة زبون جديد', '/clients-page/new', 'user-plus', 's', 'a'),
    item('طلبات الأونلاين والتوصيل', '/online-orders', 'truck'),
    item('متجري في مول كستو', '/online-orders/storefront', 'store'),
  ] },
  { id: 'inventory', domain: 'inventory', title: 'الأصناف والمخزون والمشتريات', icon: 'boxes-stacked', accent: 'indigo', items: [
    item('دليل الأصناف والباركود', '/products', 'tags'),
    item('إضافة صنف جديد', '/products/new', 'plus', 's', 'a'),
    item('استيراد الأصناف (CSV)', '/products/import', 'upload', 's'),
    item('المخزون والمخازن', '/inventory', 'warehouse', 'inventory'),
    item('صلاحية الأصناف', '/inventory?tab=expiry', 'hourglass', 's', 'inventory'),
    item('تحويل جديد بين المخازن', '/inventory/transfers/new', 'arrows', 's', 'a', 'inventory'),
    item('جرد وقت الفراغ', '/inventory/count-now', 'clipboard', 's', 'inventory'),
    item('تسجيل تالف جديد', '/inventory/damages/new', 'trash', 's', 'a', 'inventory'),
    item('فواتير المشتريات والمرتجعات', '/purchases', 'cart'),
    item('فاتورة شراء جديدة', '/purchases/new', 'plus', 's', 'a'),
    item('فواتير مرتجعات الشراء', '/purchases?tab=returns', 'undo', 's'),
    item('سند إرجاع مشتريات', '/purchases/returns/new', 'undo', 's', 'a'),
    item('الموردون', '/suppliers', 'truck'),
    item('إضافة مورد جديد', '/suppliers/new', 'user-plus', 's', 'a'),
  ] },
  { id: 'pharmacy', domain: 'inventory', title: 'إدارة الصيدلية والأدوية', icon: 'pills', accent: 'rose', requiresSetting: 'pharmacy', items: [
    item('التشغيلات وتواريخ الصلاحية', '/pharmacy/batches', 'hourglass'),
    item('سجل الأدوية المراقبة (سموم/جدول)', '/pharmacy/controlled-log', 'shield'),
    item('شركات التأمين والمطالبات', '/pharmacy/insurance', 'file'),
  ] },
  { id: 'treasury', domain: 'finance', title: 'الخزينة والمصاريف والبنوك', icon: 'vault', accent: 'teal', items: [
    item('الصناديق والخزينة', '/funds', 'vault'),
    item('مطابقة السيولة', '/reports/cash-audit', 'scale'),
    item('تحويل مالي بين الصناديق', '/funds/transfer', 'arrows', 's', 'a'),
    item('المصاريف والالتزامات', '/expenses', 'receipt'),
    item('تسجيل مصروف جديد', '/expenses/new', 'plus', 's', 'a'),
    item('إشعارات البنوك والمحافظ', '/bank-alerts', 'bell'),
    item('حوالات الإرجاع البنكية', '/bank-transfers', 'bank'),
    item('الشيكات', '/accounting/cheques', 'money-check'),
    item('التسوية البنكية', '/accounting/bank-reconciliation', 'scale', 's'),
    item('حسابات الشركاء وتوزيع الأرباح', '/partners', 'handshake', 's'),
    item('سجل الأصول الثابتة وتصنيفاتها', '/assets', 'building', 's'),
    item('بوت تلغرام', '/telegram-bot', 'send', 's'),
  ] },
  { id: 'accounting', domain: 'finance', title: 'المحاسبة ودفتر الأستاذ', icon: 'book', accent: 'violet', items: [
    item('لوحة المحاسبة والرقابة', '/accounting', 'gauge'),
    item('شجرة الحسابات والدليل', '/accounting/accounts', 'sitemap'),
    item('دفتر اليومية العامة والقيود', '/accounting/entries', 'book'),
    item('قيد يومية يدوي', '/accounting/manual-entry', 'pen', 's', 'a'),
    item('كشف الأستاذ العام', '/accounting/ledger-view', 'list', 's'),
    item('الفترات المالية والإقفال', '/accounting/periods', 'lock', 's'),
    item('سلامة الحسابات والأرصدة', '/accounting/reconciliation', 'check'),
    item('فحص ومقارنة الأرصدة', '/accounting/reconciliation?tab=balance-check', 'scale', 's'),
    item('تقرير رأس المال', '/accounting/capital', 'chart', 's'),
    item('التقارير والقوائم الختامية', '/accounting/reports', 'file'),
  ] },
  { id: 'system', domain: 'admin', title: 'الفريق والإدارة والنظام', icon: 'gear', accent: 'slate', items: [
    item('الموارد البشرية', '/hr', 'id-card', 's'),
    item('الموظفون والعقود', '/hr/employees', 'id-card'),
    item('سجل الحضور والانصراف', '/hr/attendance', 'clock', 's'),
    item('تسجيل حضور يدوي', '/hr/attendance/log', 'pen', 's', 'a'),
    item('السلف والأقساط', '/hr/advances', 'coins', 's'),
    item('طلب سلفة جديدة', '/hr/advances/new', 'plus', 's', 'a'),
    item('الرواتب والاستحقاقات', '/hr/payroll', 'wallet'),
    item('توليد مسير رواتب', '/hr/payroll/generate', 'bolt', 's', 'a'),
    item('رادار كستو', '/radar', 'radar', 'radar', { badge: 'ذكي' }),
    item('المحادثات الداخلية', '/chat', 'chat', 'chat'),
    item('الدعم الفني المباشر', '/support-chat', 'headset', 's', 'support_chat'),
    item('سجل التدقيق', '/audit-log', 'shield'),
    item('المساعد الذكي (MCP)', '/ai-assistant', 'sparkles'),
    item('المستخدمون والأدوار', '/users', 'users'),
    item('إضافة مستخدم جديد', '/users/new', 'user-plus', 's', 'a'),
    item('سلة المحذوفات', '/trash', 'trash'),
    item('المزامنة', '/sync', 'sync'),
    item('ما الجديد', '/updates', 'sparkles', 's'),
    item('راسل فريق كستو', '/updates?tab=feedback&new=bug', 'send', 's'),
    item('الإعدادات والطباعة', '/settings', 'gear', { keywords: 'settings إعدادات المحل العملة الضريبة الطباعة' }),
    item('إعدادات الطباعة والتقارير', '/settings/print', 'printer', 's'),
    item('اختصارات نقطة البيع', '/pos-shortcuts', 'keyboard', 's'),
  ] },
];

/** What decides whether an item may be shown. */
export interface NavAccess {
  can(permission: string | readonly string[]): boolean;
  featureOn(feature: Feature): boolean;
  /** The permission of the screen at a route, as its route checks it. */
  permissionOf(route: string): string | string[] | undefined;
}

export function itemAllowed(group: NavGroup, it: NavItem, access: NavAccess): boolean {
  const feature = it.requiresSetting ?? group.requiresSetting;
  if (feature && !access.featureOn(feature)) return false;
  const permission = access.permissionOf(it.route);
  return !permission || access.can(permission);
}

/** The side navigation's groups: filtered by permission and feature, and by the folded filter text. */
export function visibleGroups(access: NavAccess, filter = ''): NavGroup[] {
  const q = foldArabic(filter);
  const out: NavGroup[] = [];
  for (const g of NAV_GROUPS) {
    if (g.requiresSetting && !access.featureOn(g.requiresSetting)) continue;
    const groupHit = q !== '' && foldArabic(g.title).includes(q);
    const items = g.items.filter((it) => {
      if (q === '' ? it.sidebar === false : it.hub === false) return false;
      if (!itemAllowed(g, it, access)) return false;
      return q === '' || groupHit || foldArabic(`${it.label} ${it.keywords ?? ''}`).includes(q);
    });
    if (items.length) out.push({ ...g, items });
  }
  return out;
}

/** The flattened list for the hub and the palette. */
export interface NavEntry extends NavItem {
  readonly groupId: string;
  readonly groupTitle: string;
  readonly domain: string;
  readonly accent: string;
}

export function navEntries(access: NavAccess): NavEntry[] {
  return NAV_GROUPS.flatMap((g) => (g.requiresSetting && !access.featureOn(g.requiresSetting) ? [] : g.items
    .filter((it) => it.hub !== false && itemAllowed(g, it, access))
    .map((it) => ({ ...it, groupId: g.id, groupTitle: g.title, domain: g.domain, accent: g.accent }))));
}

/** The group of the current address: the first item whose route is the address, or a prefix of it followed by "/". */
export function currentGroupId(url: string): string {
  const path = url.split('?')[0].split('#')[0];
  if (path === '' || path === '/') return 'sales';
  for (const g of NAV_GROUPS) {
    for (const it of g.items) {
      const route = it.route.split('?')[0];
      if (route === '/') continue;
      if (path === route || (!it.exact && path.startsWith(route + '/'))) return g.id;
    }
  }
  return 'sales';
}

export function currentItem(url: string): { group: NavGroup; item: NavItem } | null {
  const path = url.split('?')[0].split('#')[0];
  for (const g of NAV_GROUPS) {
    for (const it of g.items) {
      if (it.route.split('?')[0] === path) return { group: g, item: it };
    }
  }
  return null;
}

/** The header's location text for the current address. */
export function locationOf(url: string): [string, string] {
  const path = url.split('?')[0];
  const hit = currentItem(url);
  if (hit && hit.item.route !== '/') return [hit.group.title, hit.item.label];
  if (path === '/purchases/new') return ['المشتريات', 'فاتورة شراء جديدة'];
  if (/^\/clients-page\/[^/]+\/statement/.test(path)) return ['الزبائن', 'كشف حساب الزبون'];
  if (/^\/suppliers\/[^/]+\/statement/.test(path)) return ['الموردون', 'كشف حساب المورد'];
  if (/^\/funds\/[^/]+\/statement/.test(path)) return ['الصناديق', 'كشف حركة الصندوق'];
  if (/^\/purchases\/(?!new$|returns$)[^/]+$/.test(path)) return ['المشتريات', 'تفاصيل الشراء'];
  if (path === '/users/new') return ['الفريق والإدارة والنظام', 'إضافة مستخدم جديد'];
  if (/^\/users\/[^/]+\/edit$/.test(path)) return ['الفريق والإدارة والنظام', 'تعديل بيانات المستخدم'];
  if (path === '/sales/returns/new') return ['الرئيسية والبيع', 'مرتجع بيع'];
  if (/^\/sales\/returns\/[^/]+\/edit$/.test(path)) return ['الرئيسية والبيع', 'تعديل مرتجع البيع'];
  if (/^\/sales\/[^/]+\/edit$/.test(path)) return ['الرئيسية والبيع', 'تعديل فاتورة البيع'];
  if (path === '/products/new' || path.includes('/edit')) return ['الأصناف', 'بطاقة الصنف'];
  if (hit) return [hit.group.title, hit.item.label];
  return ['كستو ERP', 'نظام إدارة الأعمال'];
}

/** Data-heavy areas that open with the compact rail. */
export const RAIL_AREAS = ['/clients-page', '/products', '/inventory', '/purchases', '/suppliers', '/expenses', '/funds', '/shifts', '/operations',
  '/reports/daily-sales', '/accounting/reports', '/accounting/accounts', '/accounting/entries', '/hr/payroll', '/radar', '/chat', '/support-chat'];

export function isRailArea(url: string): boolean {
  const path = url.split('?')[0];
  return RAIL_AREAS.some((a) => path === a || path.startsWith(a + '/'));
}

/** A till route: the empty path (with or without a query), the supermarket till and below it, or the restaurant till. */
export function isTillRoute(url: string): boolean {
  const path = url.split('?')[0];
  return path === '' || path === '/' || path === '/pos-supermarket' || path.startsWith('/pos-supermarket/') || url.includes('/restaurant/pos');
}

/** Whether the rail is used: the user's toggle holds; else automatic, narrow, or a data-heavy area (only from 1024 px). */
export function railActive(o: { width: number; userChoice: boolean | null; auto: boolean; url: string }): boolean {
  if (o.width < 1024) return false;
  if (o.userChoice !== null) return o.userChoice;
  return o.auto || o.width < 1380 || isRailArea(o.url);
}
