import { OFFLINE_BACKENDS } from '../../../testing/offline-backends';
import { describe, expect, it } from 'vitest';
import { aliasesUsedBy, applyAliases, loadAliases, pruneAliases, saveAlias } from '../effects/aliases';
import { OutboxJob } from '../store/job-row';
import { OfflineDatabase } from '../store/offline-database';
import { describeJob } from './describe-job';
import { BACKUP_NOT_JSON, BACKUP_NOT_OBJECT, BACKUP_NO_QUEUE, BACKUP_OTHER_SHOP, exportOfflineBackup, importOfflineBackup } from './offline-backup';
import { discardJob, markPrintedLocally } from './pending-jobs';

type Doc = Record<string, unknown>;

const backends = OFFLINE_BACKENDS;

const UUID = '6f1c1f0e-8a4b-4c1d-9e2f-0a1b2c3d4e5f';
const job = (over: Partial<OutboxJob> = {}) => ({ type: 'payment', payload: { client: 'c1', amount: '5.00', fund: 'cash' }, status: 'pending', created_at: 1, ...over } as OutboxJob & Doc);

describe.each(backends)('queue upkeep (%s)', (_, make) => {
  it('keeps aliases in the local database, local-id keys only, pruned to what queued jobs use', async () => {
    const db = await make();
    expect(await saveAlias(db, 'offline-7', '301')).toBe(true);
    expect(await saveAlias(db, UUID, '302')).toBe(true);
    expect(await saveAlias(db, '55', '303')).toBe(false);
    expect(await saveAlias(db, 'offline-8', 'offline-8')).toBe(false);
    expect(await loadAliases(db)).toEqual({ 'offline-7': '301', [UUID]: '302' });
    expect(localStorage.getItem('offline_id_aliases')).toBeNull();
    await db.offlineQueue.add(job({ payload: { client: 'offline-7', amount: '1' } }));
    expect(aliasesUsedBy(await loadAliases(db), (await db.offlineQueue.toArray()) as OutboxJob[])).toEqual({ 'offline-7': '301' });
    expect(await pruneAliases(db)).toBe(1);
    expect(await loadAliases(db)).toEqual({ 'offline-7': '301' });
    expect(applyAliases({ id: 'offline-7', client: 'offline-7', lines: [{ client: 'offline-7' }] }, { 'offline-7': '301' }))
      .toEqual({ id: 'offline-7', client: '301', lines: [{ client: '301' }] });
  });

  it('discards a job with its effect reverted, and refuses while it is being sent', async () => {
    const db = await make();
    await db.table('funds').put({ id: 'cash', balance: '5.00' });
    const id = Number(await db.offlineQueue.add(job({ optimistic_delta_json: '{"funds":{"cash":"5.00"}}' })));
    await db.offlineQueue.put({ ...(await db.offlineQueue.get(id))!, status: 'syncing' });
    await expect(discardJob(db, id, 2)).rejects.toThrow('لا يمكن حذف عملية قيد الإرسال الآن؛ انتظر انتهاء المزامنة.');
    await db.offlineQueue.put({ ...(await db.offlineQueue.get(id))!, status: 'failed' });
    expect(await discardJob(db, id, 2)).toBe(true);
    expect(await db.offlineQueue.count()).toBe(0);
    expect((await db.table('funds').get('cash'))?.['balance']).toBe('0.00');
  });

  it('marks printed the jobs a receipt number names', async () => {
    const db = await make();
    await db.offlineQueue.add(job({ type: 'sale', payload: { local_receipt_number: 'R-9' } }));
    await db.offlineQueue.add(job());
    expect(await markPrintedLocally(db, 'R-9')).toBe(1);
    expect(((await db.offlineQueue.toArray()) as OutboxJob[]).map((j) => j.printed_locally ?? false)).toEqual([true, false]);
  });

  it('imports a backup twice without duplicates, keeping an edit\'s target and delta', async () => {
    const source = await make();
    await source.offlineQueue.add(job({ client_uuid: 'm1' }));
    await source.offlineQueue.add(job({
      type: 'client_edit', client_uuid: 'm2', payload: { phone: '0599' }, entity_id: 's5', http_method: 'PATCH',
      expected_updated_at: '2026-01-01T00:00:00Z', optimistic_delta_json: '{"clients":{"s5":"1.00"}}',
    }));
    await source.putQueueFile({ id: 'm1::receipt', job_client_uuid: 'm1', field_name: 'receipt', data_base64: 'AAE=' });
    const file = JSON.stringify(await exportOfflineBackup(source));

    const target = await make();
    expect(await importOfflineBackup(target, file)).toEqual({ importedJobs: 2, errors: [] });
    expect(await importOfflineBackup(target, file)).toEqual({ importedJobs: 0, errors: [] });
    const jobs = (await target.offlineQueue.toArray()) as OutboxJob[];
    expect(jobs).toHaveLength(2);
    expect(jobs[1]).toMatchObject({ entity_id: 's5', http_method: 'PATCH', expected_updated_at: '2026-01-01T00:00:00Z', optimistic_delta_json: '{"clients":{"s5":"1.00"}}', status: 'pending' });
    expect((await target.getQueueFiles('m1')).map((f) => f.data_base64)).toEqual(['AAE=']);
  });

  it.each<[string, string]>([
    ['not json', BACKUP_NOT_JSON],
    ['[1]', BACKUP_NOT_OBJECT],
    ['{"queue": {}}', BACKUP_NO_QUEUE],
    ['{"queue": [], "tenant_key": "other"}', BACKUP_OTHER_SHOP],
  ])('refuses the backup %s with its text', async (text, message) => {
    const db = await make();
    await expect(importOfflineBackup(db, text)).rejects.toThrow(message);
  });

  it('takes another shop\'s file after the second confirmation, with its warnings', async () => {
    const db = await make();
    const file = JSON.stringify({ app_name: 'Other', tenant_key: 'other', queue: [job({ status: 'failed', failure_kind: 'conflict', client_uuid: 'x' })] });
    expect(await importOfflineBackup(db, file, { confirmOtherShop: true })).toEqual({
      importedJobs: 1, errors: ['تنبيه: الملف يبدو صادراً عن نظام مختلف', 'تنبيه: يحتوي الطابور على 1 عملية متعارضة تحتاج مراجعة بعد الاستعادة'],
    });
  });
});

describe('describeJob', () => {
  it.each<[string, Doc, string]>([
    ['sale', { amount: '12.5', purchaser: 'علي' }, 'فاتورة بيع 12.500 د.أ — علي'],
    ['payment_edit', {}, 'تعديل سند زبون'],
    ['cash_movement', { movement_type: 'take', amount: '3' }, 'تسليم نقد للخزنة بقيمة 3.000 د.أ'],
    ['note_create', { text: 'ن'.repeat(50) }, 'ملاحظة عامة — ' + 'ن'.repeat(40)],
    ['teleport', {}, 'عملية غير معروفة'],
  ])('%s', (type, payload, text) => {
    expect(describeJob({ type, payload, created_at: 0, status: 'pending' }, 'د.أ', 3)).toBe(text);
  });
});
