import { describe, expect, it } from 'vitest';
import { MIRROR_SYNC_LABELS } from '../sync/mirror/sync-labels';
import { READINESS_LEDGER_LABELS, READINESS_MASTER_LABELS, ReadinessInputs, missingDataNotice, readinessReport } from './readiness-report';

const ALL = new Set(MIRROR_SYNC_LABELS);
const base: ReadinessInputs = {
  syncing: false, syncedLabels: ALL, storageDriver: 'indexeddb', shellReady: true, fontsCached: null, storagePersisted: null, hasStoreSettings: true,
  pendingCount: 0, failedCount: 0, conflictCount: 0,
};

describe('the readiness report', () => {
  it.each([
    ['everything on the desktop', { storageDriver: 'sqlite' }, 'ready', 100, 'جاهز أوفلاين'],
    ['every table in a browser before its worker is active', { shellReady: false }, 'essential_ready', 95, 'أساسيات فقط'],
    ['a browser that fell back to memory', { storageDriver: 'memory' }, 'not_ready', 85, 'غير جاهز'],
    ['no master table yet', { syncedLabels: new Set<string>() }, 'not_ready', 15, 'غير جاهز'],
    ['masters only', { syncedLabels: new Set<string>(READINESS_MASTER_LABELS) }, 'essential_ready', 70, 'أساسيات فقط'],
    ['loading the ledgers', { syncing: true, syncedLabels: new Set<string>(READINESS_MASTER_LABELS) }, 'syncing', 70, 'تجهيز…'],
  ] as const)('%s', (_, over, level, percent, short) => {
    const r = readinessReport({ ...base, ...over } as ReadinessInputs);
    expect([r.level, r.percent, r.shortLabelAr]).toEqual([level, percent, short]);
  });

  it('names the first three missing masters, the memory warning first, and the queue needing attention', () => {
    const r = readinessReport({ ...base, storageDriver: 'memory', syncedLabels: new Set(['products.Product']), pendingCount: 2, failedCount: 1 });
    expect(r.summaryAr).toBe('لم تكتمل مزامنة: وحدات التعبئة، الفئات، الزبائن….');
    expect(r.runtime.warnings[0]).toBe('التخزين المحلي يعمل في الذاكرة المؤقتة فقط؛ ستُفقد البيانات عند إغلاق التطبيق.');
    expect(r.queue).toEqual({ status: 'attention', pendingCount: 2, failedCount: 1, conflictCount: 0 });
    expect(r.master.status).toBe('partial');
    expect(r.ledger).toMatchObject({ status: 'missing', syncedCount: 0, totalCount: READINESS_LEDGER_LABELS.length });
  });

  it('explains an empty list only for a table that was not loaded', () => {
    const loaded = readinessReport(base);
    expect(missingDataNotice(loaded, 'funds.Fund')).toBeNull();
    const missing = readinessReport({ ...base, syncedLabels: new Set() });
    expect(missingDataNotice(missing, 'funds.Fund')).toMatchObject({ title: 'الصناديق لم تُزامَن قبل انقطاع الاتصال', tone: 'red' });
    const syncing = readinessReport({ ...base, syncing: true, syncedLabels: new Set() });
    expect(missingDataNotice(syncing, 'funds.Fund')?.title).toBe('جارٍ تحميل الصناديق…');
  });
});
