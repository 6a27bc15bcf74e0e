import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { loadAliases } from '../../offline/effects/aliases';
import { OutboxJob } from '../../offline/store/job-row';
import { WebOfflineDatabase } from '../../offline/store/web-offline-database';
import { backupFileName, readBackupPreview } from './backup-tab';
import { statusCard } from './cloud-sync-tab';
import { conflictDiffRows, shownValue } from './conflict-diff';
import { missingReferences, namesWholeToken, repairReference } from './missing-references';
import { connectionBadge } from './sync-status.page';

type Doc = Record<string, unknown>;
const job = (over: Partial<OutboxJob>): OutboxJob => ({ id: 1, type: 'payment_edit', payload: {}, created_at: 1, status: 'failed', ...over });

describe('the conflict comparison', () => {
  it('compares what is shown, skips references with names and stamps the server time', () => {
    const rows = conflictDiffRows(job({
      failure_kind: 'conflict', payload: { fund: 3, fund_name: 'A', amount: '5' },
      server_snapshot_json: JSON.stringify({ current: { fund: 4, fund_name: 'B', amount: 5, updated_at: 'T' } }),
    }));
    expect(rows).toEqual([
      { field: 'fund_name', label: 'اسم الصندوق', localValue: 'A', serverValue: 'B' },
      { field: 'updated_at', label: 'آخر تحديث على الخادم', localValue: 'غير محدد', serverValue: 'T' },
    ]);
  });

  it('shows at most 12 rows, and reads a broken snapshot as nothing', () => {
    const payload = Object.fromEntries(Array.from({ length: 20 }, (_, i) => [`f${i}`, i]));
    expect(conflictDiffRows(job({ payload, server_snapshot_json: '{not json' }))).toHaveLength(12);
  });

  it.each([
    [undefined, '—'], [null, 'فارغ'], ['', 'فارغ'], [true, 'نعم'], [[1, 2], '2 بنود'], [{ a: 1 }, '{"a":1}'], [5, '5'],
  ])('shows %j as %s', (v, text) => {
    expect(shownValue('x', v)).toBe(text);
  });

  it('names payment methods', () => {
    expect(shownValue('payment_method', 'bank_transfer')).toBe('تحويل بنكي');
    expect(shownValue('note', 'bank_transfer')).toBe('bank_transfer');
  });
});

describe('missing references', () => {
  const unknown = async () => 'unknown' as const;
  it('knows ids that queued jobs create or that have aliases, and finds the rest by whole tokens or in the mirror', async () => {
    const creator = job({ id: 2, type: 'fund', status: 'pending', payload: { id: 'offline-f1' } });
    const local = job({ type: 'sale', payload: { fund: 'offline-f1' }, error: 'x' });
    expect(await missingReferences(local, [creator, local], {}, unknown)).toEqual([]);
    const named = job({ type: 'sale', payload: { fund: '7' }, error: 'الصندوق 7 غير موجود' });
    expect((await missingReferences(named, [named], {}, unknown)).map((r) => r.id)).toEqual(['7']);
    const inside = job({ type: 'sale', payload: { fund: '7' }, error: 'المبلغ 170 غير صالح' });
    expect(await missingReferences(inside, [inside], {}, unknown)).toEqual([]);
    expect(await missingReferences(inside, [inside], {}, async () => 'missing')).toHaveLength(1);
    expect(await missingReferences(inside, [inside], { '7': '8' }, async () => 'missing')).toEqual([]);
  });

  it.each([['رقم 12 مفقود', '12', true], ['رقم 123', '12', false], ['supplier-12', '12', false], ['12', '12', true]])('"%s" names %s: %s', (error, id, yes) => {
    expect(namesWholeToken(error, id)).toBe(yes);
  });

  it('repairs only the failed job\'s field, keeping an alias only for a local id', async () => {
    const db = new WebOfflineDatabase({ tenantKey: 't', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
    const failed = { type: 'purchase', payload: { supplier: '9', amount: '9', qty: '9' }, created_at: 1, status: 'failed', failure_kind: 'permanent', retry_count: 2 };
    const other = { type: 'purchase', payload: { supplier: '9' }, created_at: 2, status: 'pending' };
    const id = Number(await db.offlineQueue.add(failed as Doc as OutboxJob & Doc));
    const otherId = Number(await db.offlineQueue.add(other as Doc as OutboxJob & Doc));
    const stored = (await db.offlineQueue.get(id)) as OutboxJob;
    expect(await repairReference(db, stored, 'supplier', '9', '3')).toBe(true);
    const after = (await db.offlineQueue.get(id)) as OutboxJob;
    expect(after).toMatchObject({ payload: { supplier: '3', amount: '9', qty: '9' }, status: 'pending', retry_count: 0, error: '' });
    expect(after.failure_kind).toBeUndefined();
    expect(((await db.offlineQueue.get(otherId)) as OutboxJob).payload).toEqual({ supplier: '9' });
    expect(await loadAliases(db)).toEqual({});
    expect(await repairReference(db, after, 'supplier', '3', '3')).toBe(false);
  });
});

describe('the screen\'s words', () => {
  it.each([['online', 42, 'متصل بالخادم (42ms)'], ['online', null, 'متصل بالخادم'], ['slow', 900, 'الاتصال بطيء — يعمل محلياً'], ['offline', null, 'بلا اتصال — يعمل محلياً']])(
    '%s %s', (status, latency, text) => expect(connectionBadge(status, latency)).toBe(text));

  it.each([
    [{ sync_enabled: false, last_error: 'x' }, 'المزامنة معطّلة مؤقتاً', 'neutral'],
    [{ node_role: 'cloud' }, 'سيرفر الإنترنت — الطرف المستقبِل', 'neutral'],
    [{ last_error: 'timeout', last_success_at: 'T' }, 'تعذّر الوصول لسيرفر الإنترنت', 'gold'],
    [{ last_success_at: 'T' }, 'المزامنة السحابية تعمل بنجاح', 'brand'],
    [{}, 'لم تبدأ المزامنة بعد', 'neutral'],
  ])('status card %j', (status, title, tone) => {
    expect(statusCard(status)).toMatchObject({ title, tone });
  });

  it('names the backup file and refuses a file without a queue list', () => {
    expect(backupFileName(new Date('2026-03-05T14:07:09.123Z'))).toBe('kesto-offline-backup-2026-03-05-14-07-09.json');
    expect(readBackupPreview('{"queue": {}}')).toEqual({ error: 'الملف المحدد ليس ملف نسخة احتياطية صالح لنظام كستو.' });
    expect(readBackupPreview('{"queue": []}')).toEqual({ preview: { queue: [] } });
    expect(readBackupPreview('nope')).toEqual({ error: 'تعذّرت قراءة محتوى الملف. تأكد من أنه ملف JSON سليم.' });
  });
});
