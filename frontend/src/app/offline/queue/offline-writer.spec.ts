import { OFFLINE_BACKENDS } from '../../../testing/offline-backends';
import { describe, expect, it, vi } from 'vitest';
import { presetPolicy } from '../../core/settings/offline-policy';
import { OfflineDatabase } from '../store/offline-database';
import { OutboxJob } from '../store/job-row';
import { OfflineWriter, WriterDeps } from './offline-writer';

type Doc = Record<string, unknown>;

const backends = OFFLINE_BACKENDS;

let n = 0;
async function setup(make: () => Promise<OfflineDatabase>, over: Partial<WriterDeps> = {}) {
  const db = await make();
  await db.table('clients').put({ id: 'c1', name: 'أحمد', balance: '100.00' });
  await db.table('funds').put({ id: 'cash', name: 'الصندوق', balance: '0.00' });
  await db.table('products').put({ id: 'p1', name: 'شاي', stock: 10, raw: { stock_quantity: 10 } });
  const send = vi.fn(async () => { throw { status: 0 }; });
  const deps: WriterDeps = {
    db, isOnline: () => false, policy: () => presetPolicy('balanced'), decimals: () => 2, timeZone: () => 'Asia/Hebron',
    can: () => true, userId: () => '1', send, now: () => Date.UTC(2026, 2, 10, 9), uuid: () => `uuid-${++n}`, ...over,
  };
  return { db, writer: new OfflineWriter(deps), send };
}

const jobs = async (db: OfflineDatabase) => (await db.offlineQueue.toArray()) as OutboxJob[];
const balance = async (db: OfflineDatabase, table: string, id: string) => (await db.table(table).get(id))?.['balance'];
const sale = (over: Doc = {}) => ({
  url: '/api/sales/', jobType: 'sale',
  payload: { client: 'c1', amount: '30.00', payment_type: 'credit', sale_date: '2026-03-10', items: [{ product: 'p1', quantity: 2 }], ...over },
});

describe.each(backends)('offline writes (%s)', (_, make) => {
  it('queues a new client and a credit sale to it, moving balance and stock at once', async () => {
    const { db, writer } = await setup(make);
    const client = await writer.executeCreate({ url: '/api/clients/', jobType: 'client', payload: { id: 'c-new', client_name: 'زبون جديد' } });
    expect(client).toMatchObject({ is_offline: true, client_uuid: 'uuid-' + n });
    await writer.executeCreate(sale());
    const queued = await jobs(db);
    expect(queued.map((j) => [j.type, j.status, j.http_method])).toEqual([['client', 'pending', 'POST'], ['sale', 'pending', 'POST']]);
    expect(queued[1].payload['id']).toBe(queued[1].client_uuid);
    expect((queued[1].payload['items'] as Doc[])[0]['id']).toMatch(/^uuid-/);
    expect(JSON.parse(queued[1].optimistic_delta_json!)).toEqual({ clients: { c1: '30.00' }, stock: { p1: -2 } });
    expect(await balance(db, 'clients', 'c1')).toBe('130.00');
    expect(await db.table('products').get('p1')).toMatchObject({ stock: 8, raw: { stock_quantity: 8 } });
  });

  it('folds an edit into the pending create, and a second edit of a server document into the first edit job', async () => {
    const { db, writer } = await setup(make);
    const created = await writer.executeCreate(sale());
    await writer.executeEdit({ url: '', jobType: 'sale_edit', entityId: String(created['id']), beforeDoc: created, payload: { amount: '50.00', items: [] } });
    let queued = await jobs(db);
    expect(queued).toHaveLength(1);
    expect(queued[0].payload).toMatchObject({ amount: '50.00', id: created['id'], client_uuid: created['client_uuid'] });
    expect(await balance(db, 'clients', 'c1')).toBe('150.00');
    expect(await db.table('products').get('p1')).toMatchObject({ stock: 10 });

    const server = { id: 's9', client: 'c1', amount: '10.00', fund: 'cash', updated_at: '2026-03-01T10:00:00Z' };
    await writer.executeEdit({ url: '', jobType: 'payment_edit', entityId: 's9', beforeDoc: server, payload: { ...server, amount: '12.00' } });
    await writer.executeEdit({ url: '', jobType: 'payment_edit', entityId: 's9', beforeDoc: { ...server, amount: '12.00' }, payload: { ...server, amount: '15.00', notes: 'x' } });
    queued = await jobs(db);
    expect(queued).toHaveLength(2);
    expect(queued[1]).toMatchObject({ type: 'payment_edit', http_method: 'PATCH', entity_id: 's9', expected_updated_at: '2026-03-01T10:00:00Z', payload: { amount: '15.00', notes: 'x' } });
    expect(JSON.parse(queued[1].optimistic_delta_json!)).toEqual({ clients: { c1: '-5.00' }, funds: { cash: '5.00' } });
  });

  it('queues a return of a queued sale behind it even online, pushes it at once, and refuses it under online_only', async () => {
    const flush = vi.fn();
    const { db, writer, send } = await setup(make, { isOnline: () => true, flush, policy: () => presetPolicy('balanced') });
    const created = await writer.executeCreate(sale({ payment_type: 'cash', fund: 'cash' }));
    send.mockClear();
    const ret = { url: '/api/sales/returns/', jobType: 'sale_return', queueOnly: true,
      payload: { sale: null, sale_client_uuid: created['client_uuid'], refund_method: 'cash', fund: 'cash', total_amount: '15.00', items: [{ product: 'p1', quantity: 1, conversion_factor: 1 }] } };
    await writer.executeCreate(ret);
    expect(send).not.toHaveBeenCalled();
    const queued = await jobs(db);
    expect(queued.map((j) => j.type)).toEqual(['sale', 'sale_return']);
    expect(flush).toHaveBeenLastCalledWith(queued[1].id);
    // The sale brought 30.00 into the fund, the refund takes 15.00 out.
    expect(await balance(db, 'funds', 'cash')).toBe('15.00');
    const strict = await setup(make, { isOnline: () => true, policy: () => ({ ...presetPolicy('balanced'), actions: { sale_return: 'online_only' } }) });
    await expect(strict.writer.executeCreate(ret)).rejects.toMatchObject({ code: expect.stringMatching(/ONLINE_ONLY/) });
    expect(await jobs(strict.db)).toEqual([]);
  });

  it('makes an edit its own job when a push took the create meanwhile', async () => {
    const { db, writer } = await setup(make);
    const created = await writer.executeCreate(sale());
    const [job] = await jobs(db);
    await db.offlineQueue.put({ ...job, status: 'syncing', syncing_since: 1 } as OutboxJob & Doc);
    await writer.executeEdit({ url: '', jobType: 'sale_edit', entityId: String(created['id']), beforeDoc: created, payload: { amount: '40.00' } });
    const queued = await jobs(db);
    expect(queued.map((j) => [j.type, j.status])).toEqual([['sale', 'syncing'], ['sale_edit', 'pending']]);
    expect(queued[0].payload['amount']).toBe('30.00');
  });

  it('folds a cancel of a local sale and reverts its effect; refuses it while a payment refers to the sale', async () => {
    const { db, writer } = await setup(make);
    const created = await writer.executeCreate(sale());
    const pay = await writer.executeCreate({ url: '', jobType: 'payment', payload: { client: 'c1', sale: created['id'], amount: '5.00', fund: 'cash' } });
    await expect(writer.executeCancel({ url: '', jobType: 'sale_cancel', entityId: String(created['id']) }))
      .rejects.toMatchObject({ status: 409, code: 'DEPENDENT_OPERATIONS_EXIST', message: 'توجد عملية معلّقة مرتبطة بهذا المستند (مثل مرتجع أو دفعة). ألغِها أولاً ثم ألغِ هذا المستند.' });
    expect(await jobs(db)).toHaveLength(2);
    const folded = await writer.executeCancel({ url: '', jobType: 'payment_cancel', entityId: String(pay['id']) });
    expect(folded).toMatchObject({ folded_locally: true, message: 'تم إلغاء العملية المحلية قبل المزامنة وعكس أثرها فوراً.' });
    await writer.executeCancel({ url: '', jobType: 'sale_cancel', entityId: String(created['id']) });
    expect(await jobs(db)).toEqual([]);
    expect(await balance(db, 'clients', 'c1')).toBe('100.00');
    expect(await balance(db, 'funds', 'cash')).toBe('0.00');
    expect(await db.table('products').get('p1')).toMatchObject({ stock: 10 });
  });

  it('queues a cancel of a server document with one mutation id across its attempt and its job', async () => {
    const { db, writer, send } = await setup(make, { isOnline: () => true });
    const doc = { id: 's1', fund: 'cash', amount: '7.00' };
    const result = await writer.executeCancel({ url: '/api/expenses/s1/cancel/', jobType: 'expense_cancel', entityId: 's1', beforeDoc: doc, payload: {} });
    expect(result).toMatchObject({ is_pending_sync: true, message: 'تم تسجيل الإلغاء محلياً وسيُرفع تلقائياً عند توفر الاتصال.' });
    const [job] = await jobs(db);
    const ids = send.mock.calls.map((c) => (c as unknown as [{ headers: Record<string, string> }])[0].headers['X-Offline-Mutation-Id']);
    expect(ids).toHaveLength(2);
    expect(new Set([...ids, job.client_uuid, job.payload['client_uuid']]).size).toBe(1);
    expect(await balance(db, 'funds', 'cash')).toBe('7.00');
  });

  it('refuses a date in a closed period (00:30 local time on its first day) and queues nothing', async () => {
    const { db, writer } = await setup(make);
    await db.table('accountingPeriods').put({ id: 'p', start_date: '2026-03-02', end_date: '2026-03-31', state: 'closed' });
    // 22:30 UTC on the 1st is 00:30 on the 2nd in Hebron.
    await expect(writer.executeCreate(sale({ sale_date: '2026-03-01T22:30:00Z' })))
      .rejects.toMatchObject({ status: 409, code: 'PERIOD_CLOSED', message: 'لا يمكن التسجيل أو التعديل داخل فترة محاسبية مغلقة لهذا التاريخ.' });
    await db.table('accountingPeriods').put({ id: 'q', start_date: '2026-03-02', end_date: '2026-03-05', state: 'locked' });
    await expect(writer.executeCreate(sale({ sale_date: '2026-03-03' }))).rejects.toMatchObject({ code: 'PERIOD_LOCKED' });
    await writer.executeCreate(sale({ sale_date: '2026-03-01T21:30:00Z' }));
    expect(await jobs(db)).toHaveLength(1);
  });

  it('gives the policy error offline under "online_only" and queues an "online_first" write whose answer was lost', async () => {
    const policy = presetPolicy('balanced');
    const { db, writer, send } = await setup(make, { policy: () => ({ ...policy, actions: { ...policy.actions, sale: 'online_only' } }) });
    await expect(writer.executeCreate(sale())).rejects.toMatchObject({
      status: 0, statusText: 'Online Policy Required', code: 'ONLINE_ONLY_POLICY',
      message: 'هذا الإجراء مضبوط على «اتصال إلزامي فقط» حسب سياسة المحل، ولا يمكن تنفيذه دون إنترنت.',
    });
    expect(send).not.toHaveBeenCalled();
    // A cancel too, when the page already knows it is offline.
    const notes = await setup(make, { policy: () => ({ ...policy, actions: { ...policy.actions, general_note: 'online_only' } }) });
    await expect(notes.writer.executeCancel({ url: '/api/notes/5/remove/', jobType: 'note_delete', entityId: '5', payload: {} })).rejects.toMatchObject({ code: 'ONLINE_ONLY_POLICY' });
    expect(await jobs(notes.db)).toEqual([]);

    const online = await setup(make, { isOnline: () => true, policy: () => ({ ...policy, actions: { ...policy.actions, sale: 'online_first' } }) });
    await online.writer.executeCreate(sale({ client_uuid: 'm-1' }));
    expect(online.send).toHaveBeenCalledOnce();
    expect((online.send.mock.calls[0] as unknown as [{ body: Doc }])[0].body['client_uuid']).toBe('m-1');
    expect((await jobs(online.db)).map((j) => j.client_uuid)).toEqual(['m-1']);
    expect(await jobs(db)).toEqual([]);
  });

  it('returns a refusal of the server unchanged and queues nothing', async () => {
    const refusal = { status: 400, error: { amount: ['مطلوب'] } };
    const policy = presetPolicy('balanced');
    const { db, writer } = await setup(make, {
      isOnline: () => true, send: async () => { throw refusal; }, policy: () => ({ ...policy, actions: { ...policy.actions, sale: 'online_first' } }),
    });
    await expect(writer.executeCreate(sale())).rejects.toBe(refusal);
    expect(await jobs(db)).toEqual([]);
  });

  it('repeats a refused save under a new mutation id with the body\'s client uuid kept, also when the repeat is queued', async () => {
    const sent: { body: Doc; headers: Record<string, string> }[] = [];
    let online = true;
    const policy = presetPolicy('balanced');
    const { db, writer } = await setup(make, {
      isOnline: () => online, policy: () => ({ ...policy, actions: { ...policy.actions, expense: 'online_first' } }),
      send: async (r) => { sent.push({ body: r.body as Doc, headers: r.headers }); return { id: 7 }; },
    });
    const payload = { category: 1, fund: 'cash', amount: 5, client_uuid: 'body-uuid' };
    await writer.executeCreate({ url: '/api/expenses/', jobType: 'expense', payload });
    await writer.executeCreate({ url: '/api/expenses/', jobType: 'expense', payload: { ...payload, auto_feed: true }, freshMutationId: true });
    expect(sent.map((s) => s.body['client_uuid'])).toEqual(['body-uuid', 'body-uuid']);
    expect(sent[0].headers['X-Offline-Mutation-Id']).toBe('body-uuid');
    expect(sent[1].headers['X-Offline-Mutation-Id']).toMatch(/^uuid-/);
    online = false;
    await writer.executeCreate({ url: '/api/expenses/', jobType: 'expense', payload, freshMutationId: true });
    const [job] = await jobs(db);
    expect(job.payload['client_uuid']).toBe('body-uuid');
    expect(job.client_uuid).toMatch(/^uuid-/);
  });

  it.each<[string, Partial<WriterDeps>, Record<string, unknown>, string]>([
    ['a missing permission', { can: () => false }, sale(), 'ليست لديك صلاحية لتنفيذ هذه العملية.'],
    ['an unknown job type', {}, { ...sale(), jobType: 'teleport' }, 'نوع عملية غير معروف: teleport'],
    ['an attachment without a name', {}, { ...sale(), attachments: [{ field: ' ', file: new Uint8Array([1]) }] }, 'اسم المرفق فارغ: " "'],
  ])('refuses %s with its text and queues nothing', async (_, over, request, text) => {
    const { db, writer } = await setup(make, over);
    await expect(writer.executeCreate(request as never)).rejects.toThrow(text);
    expect(await jobs(db)).toEqual([]);
  });

  it('sends a sale with a picture at once as one multipart form, and queues the picture as the job\'s file', async () => {
    const attachments = [{ field: 'clearing_receipt_image', file: new Uint8Array([137, 80, 78, 71]), filename: 'transfer.png', type: 'image/png' }];
    const send = vi.fn(async (_: { body: unknown }) => ({ id: 's1' }));
    const policy = presetPolicy('balanced');
    const online = await setup(make, { isOnline: () => true, send, policy: () => ({ ...policy, actions: { ...policy.actions, sale: 'online_first' } }) });
    await online.writer.executeCreate({ ...sale({ payment_type: 'clearing', payments: [{ method: 'clearing', amount: '30.00', fund: null }] }), attachments });
    const form = send.mock.calls[0][0].body as FormData;
    expect(form).toBeInstanceOf(FormData);
    expect(form.get('amount')).toBe('30.00');
    expect(JSON.parse(String(form.get('payments')))).toEqual([{ method: 'clearing', amount: '30.00', fund: null }]);
    const file = form.get('clearing_receipt_image') as File;
    expect([file.name, file.size]).toEqual(['transfer.png', 4]);

    const { db, writer } = await setup(make);
    const queued = await writer.executeCreate({ ...sale(), attachments });
    const files = await db.getQueueFiles(String(queued['client_uuid']));
    expect(files.map((f) => [f.field_name, f.filename, f.mime_type])).toEqual([['clearing_receipt_image', 'transfer.png', 'image/png']]);
  });

  it('refuses a cancel of a type that cancels nothing', async () => {
    const { writer } = await setup(make);
    await expect(writer.executeCancel({ url: '', jobType: 'sale', entityId: 'x', payload: {} })).rejects.toThrow('نوع الإلغاء غير مدعوم: sale');
  });
});
