import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SYNC_LABELS } from '../layout';
import { noLocalCopyText } from '../../shared/offline-read/no-local-copy-text';
import { MIRRORED_TABLES, browserKeepsTable } from './local-copy';
import { WebOfflineDatabase } from './web-offline-database';

describe('which tables a browser keeps a copy of', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['expenses', true, true],
    ['sales', true, true],
    ['sale_items', true, true],
    ['stock_movements', true, true],
    ['stock_transfers', true, true],
    ['supplier_payments', true, true],
    ['cheques', true, true],
    ['product_stocks', true, true],
    ['tenant_currencies', true, false],
    ['exchange_rates', true, false],
    ['offline_queue', true, false],
    ['kv_cache', true, false],
    ['expenses', false, false],
    ['sales', false, false],
  ] as const)('%s with a browser database %s: kept %s', (table, hasDatabase, kept) => {
    expect(browserKeepsTable(table, hasDatabase)).toBe(kept);
  });

  it('keeps the table of every mirror label but the two currency ones', () => {
    expect(MIRRORED_TABLES.size).toBe(37);
    expect(SYNC_LABELS.filter((t) => !MIRRORED_TABLES.has(t.table)).map((t) => t.label)).toEqual(['currencies.TenantCurrency', 'currencies.ExchangeRate']);
  });

  it('a browser database answers for its own copy; a page without one keeps nothing', () => {
    const db = new WebOfflineDatabase({ tenantKey: 'shop', indexedDB: new IDBFactory(), requestPersistence: null });
    expect(db.keepsLocalCopy('expenses')).toBe(true);
    expect(db.keepsLocalCopy('exchange_rates')).toBe(false);
    vi.stubGlobal('indexedDB', undefined);
    const bare = new WebOfflineDatabase({ tenantKey: 'shop', requestPersistence: null });
    expect(bare.keepsLocalCopy('expenses')).toBe(false);
  });

  it('the notice names the tables in the words of the sync screen', () => {
    expect(noLocalCopyText(['sales', 'sale_items'])).toBe('هذا المتصفح لا يحتفظ بنسخة محلية من «المبيعات، أصناف المبيعات»، فلا تظهر هنا دون اتصال بالخادم؛ تظهر فور عودة الاتصال.');
  });
});
