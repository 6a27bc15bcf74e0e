import { LABEL_DISPLAY_NAMES } from '../sync/mirror/sync-labels';

export type ReadinessLevel = 'ready' | 'essential_ready' | 'syncing' | 'not_ready';
export type AxisStatus = 'ready' | 'syncing' | 'partial' | 'missing';

export const READINESS_MASTER_LABELS = ['products.Product', 'products.ProductUnit', 'products.Category', 'clients.Client', 'suppliers.Supplier', 'funds.Fund',
  'inventory.Warehouse', 'expenses.ExpenseCategory', 'inventory.ProductStock', 'ledger.AccountingPeriod'] as const;
export const READINESS_LEDGER_LABELS = ['sales.QuickSale', 'sales.QuickSaleItem', 'sales.SaleReturn', 'sales.SaleReturnItem', 'payments.ClientPayment',
  'payments.SupplierPayment', 'purchases.QuickPurchase', 'purchases.QuickPurchaseItem', 'purchases.PurchaseReturn', 'expenses.Expense', 'funds.FundTransfer',
  'funds.FundDeposit', 'shifts.Shift'] as const;

const NAMES: Record<string, string> = { ...LABEL_DISPLAY_NAMES, 'funds.Fund': 'الصناديق', 'currencies.TenantCurrency': 'عملات المحل' };
export const readinessName = (label: string) => NAMES[label] ?? label;

export const STORAGE_LABELS: Record<string, string> = {
  sqlite: 'قاعدة بيانات SQLite محلية دائمة', indexeddb: 'تخزين محلي دائم (IndexedDB)', memory: 'ذاكرة مؤقتة فقط (تُفقد عند الإغلاق)',
};

export interface ReadinessInputs {
  syncing: boolean;
  syncedLabels: ReadonlySet<string>;
  storageDriver: string;
  shellReady: boolean;
  fontsCached: boolean | null;
  storagePersisted: boolean | null;
  hasStoreSettings: boolean;
  pendingCount: number;
  failedCount: number;
  conflictCount: number;
}

export interface ReadinessAxis {
  status: AxisStatus;
  syncedCount: number;
  totalCount: number;
  missingLabels: string[];
  missingDisplayNames: string[];
}

export interface ReadinessReport {
  level: ReadinessLevel;
  labelAr: string;
  shortLabelAr: string;
  summaryAr: string;
  percent: number;
  master: ReadinessAxis;
  ledger: ReadinessAxis;
  runtime: {
    status: 'ready' | 'partial' | 'missing'; storageDriver: string; storageLabelAr: string; shellReady: boolean;
    fontsCached: boolean | null; storagePersisted: boolean | null; hasStoreSettings: boolean; warnings: string[];
  };
  queue: { status: 'clean' | 'pending' | 'attention'; pendingCount: number; failedCount: number; conflictCount: number };
  syncedSet: ReadonlySet<string>;
}

function axis(labels: readonly string[], synced: ReadonlySet<string>, syncing: boolean): ReadinessAxis {
  const missingLabels = labels.filter((l) => !synced.has(l));
  const syncedCount = labels.length - missingLabels.length;
  const status: AxisStatus = !missingLabels.length ? 'ready' : syncing ? 'syncing' : syncedCount ? 'partial' : 'missing';
  return { status, syncedCount, totalCount: labels.length, missingLabels, missingDisplayNames: missingLabels.map(readinessName) };
}

const ratio = (a: ReadinessAxis) => (a.totalCount ? a.syncedCount / a.totalCount : 1);

/** Whether this device can work without the server now, and why not. */
export function readinessReport(i: ReadinessInputs): ReadinessReport {
  const master = axis(READINESS_MASTER_LABELS, i.syncedLabels, i.syncing);
  const ledger = axis(READINESS_LEDGER_LABELS, i.syncedLabels, i.syncing);
  const durable = i.storageDriver === 'sqlite' || i.storageDriver === 'indexeddb';
  const warnings: string[] = [];
  if (i.storageDriver === 'memory') warnings.push('التخزين المحلي يعمل في الذاكرة المؤقتة فقط؛ ستُفقد البيانات عند إغلاق التطبيق.');
  if (!i.shellReady) warnings.push('ملفات الشاشات (Service Worker) لم يكتمل تخزينها بعد؛ أعد تحميل الصفحة أثناء الاتصال.');
  if (i.fontsCached === false) warnings.push('خطوط الطباعة العربية لم تُحمَّل محلياً بعد؛ قد تتأثر طباعة PDF بلا إنترنت.');
  if (!i.hasStoreSettings) warnings.push('إعدادات المتجر وسياسة الأوفلاين لم تُحفظ محلياً بعد.');
  const runtimeStatus = i.storageDriver === 'memory' ? 'missing' : durable && i.shellReady && i.hasStoreSettings && i.fontsCached !== false ? 'ready' : durable ? 'partial' : 'missing';
  const pendingCount = Math.max(0, i.pendingCount);
  const failedCount = Math.max(0, i.failedCount);
  const conflictCount = Math.max(0, i.conflictCount);
  const queueStatus = failedCount || conflictCount ? 'attention' : pendingCount ? 'pending' : 'clean';
  const score = runtimeStatus === 'ready' ? 1 : runtimeStatus === 'partial' ? 0.65 : 0;
  const percent = Math.min(100, Math.max(0, Math.round(ratio(master) * 55 + ratio(ledger) * 30 + score * 15)));

  let level: ReadinessLevel;
  let labelAr: string;
  let shortLabelAr: string;
  let summaryAr: string;
  if (i.syncing && (master.status !== 'ready' || ledger.status !== 'ready')) {
    [level, labelAr, shortLabelAr] = ['syncing', 'جارٍ التجهيز للأوفلاين…', 'تجهيز…'];
    summaryAr = `يُحمَّل الآن باقي البيانات المحلية (${percent}%) لتعمل كل الشاشات دون إنترنت.`;
  } else if (i.storageDriver === 'memory' || master.missingLabels.length) {
    [level, labelAr, shortLabelAr] = ['not_ready', 'غير جاهز للأوفلاين', 'غير جاهز'];
    const names = master.missingDisplayNames;
    summaryAr = names.length ? `لم تكتمل مزامنة: ${names.slice(0, 3).join('، ')}${names.length > 3 ? '…' : ''}.` : 'التخزين المحلي غير متاح بشكل دائم على هذا المتصفح.';
  } else if (ledger.missingLabels.length || !i.shellReady) {
    [level, labelAr, shortLabelAr] = ['essential_ready', 'جاهز للأساسيات أوفلاين', 'أساسيات فقط'];
    summaryAr = ledger.missingLabels.length
      ? 'البيع والسندات جاهزة بلا اتصال، لكن بعض السجلات التاريخية لم تُزامَن بالكامل بعد.'
      : 'البيانات جاهزة محلياً؛ أعد التحميل مرة أثناء الاتصال لتثبيت ملفات الشاشات أوفلاين.';
  } else {
    [level, labelAr, shortLabelAr] = ['ready', 'جاهز للأوفلاين بالكامل', 'جاهز أوفلاين'];
    summaryAr = 'كل الجداول والبيانات والشاشات محفوظة محلياً؛ يمكنك العمل بحرية حتى عند انقطاع الإنترنت.';
  }
  return {
    level, labelAr, shortLabelAr, summaryAr, percent, master, ledger,
    runtime: {
      status: runtimeStatus, storageDriver: i.storageDriver, storageLabelAr: STORAGE_LABELS[i.storageDriver] ?? 'غير محدد', shellReady: i.shellReady,
      fontsCached: i.fontsCached, storagePersisted: i.storagePersisted, hasStoreSettings: i.hasStoreSettings, warnings,
    },
    queue: { status: queueStatus, pendingCount, failedCount, conflictCount },
    syncedSet: i.syncedLabels,
  };
}

/** What a screen shows when its list of `label` is empty offline; null when the table is loaded (the list is really empty). */
export function missingDataNotice(report: ReadinessReport, label: string): { title: string; message: string; tone: 'gold' | 'red' } | null {
  if (report.syncedSet.has(label)) return null;
  const name = readinessName(label);
  if (report.level === 'syncing') return { title: `جارٍ تحميل ${name}…`, message: `النظام يقوم الآن بمزامنة «${name}» على جهازك؛ ستظهر تلقائياً فور اكتمال التحميل.`, tone: 'gold' };
  return {
    title: `${name} لم تُزامَن قبل انقطاع الاتصال`,
    message: `لم يكتمل تحميل «${name}» محلياً بعد؛ لذلك لا تظهر هنا أثناء انقطاع الإنترنت. عند عودة الاتصال افتح مؤشّر الاتصال بالأعلى واضغط «تجهيز للأوفلاين».`,
    tone: 'red',
  };
}
