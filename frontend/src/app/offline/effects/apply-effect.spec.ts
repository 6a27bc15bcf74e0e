import { describe, expect, it } from 'vitest';
import { OFFLINE_BACKENDS } from '../../../testing/offline-backends';
import { applyEffect } from './apply-effect';
import { documentEffect } from './effect';

describe.each(OFFLINE_BACKENDS)('effects on cached documents (%s)', (_, make) => {
  it('land on a document kept under the number the server gave it, and on one kept under text', async () => {
    const db = await make();
    await db.table('clients').put({ id: 100, balance: '250.00' });
    await db.table('clients').put({ id: 'c-local', balance: '0.00' });
    const targets = { clients: db.table('clients'), suppliers: db.table('suppliers'), funds: db.table('funds'), products: db.table('products') };
    await applyEffect(targets, documentEffect('payment', { client: 100, transaction_type: 'receipt', amount: '50.00', discount: '0' }), 2);
    await applyEffect(targets, documentEffect('payment', { client: 'c-local', transaction_type: 'payment', amount: '5.00' }), 2);
    expect((await db.table('clients').get(100))?.['balance']).toBe('200.00');
    expect((await db.table('clients').get('c-local'))?.['balance']).toBe('5.00');
    expect(await db.table('clients').count()).toBe(2);
  });
});
