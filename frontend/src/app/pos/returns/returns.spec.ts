import { describe, expect, it } from 'vitest';
import { RETURN_BLOCKERS, ReturnLine, buildReturnDocument, firstErrorText, isFundShort, returnBlocker, shownSerial } from '../../domain/returns/return-document';
import { pendingReturnedBase, returnLimits } from './return-limits';

const carton = { id: 'l1', product: '1', quantity: 2, factor: 12, refundable: 24_000, returned: 5 / 12 };

describe('what may still come back of a sale line', () => {
  it.each([
    ['by piece after 5 of 2 cartons of 12', carton, 1, 2, {}, 19, 2_000],
    ['by carton after 5 pieces: 19/12 rounded down', carton, 12, 2, {}, 1.583, 24_000],
    ['editing a return adds its own 5 pieces back', carton, 1, 2, { ownBase: 5 }, 24, 2_000],
    ['a queued return of 7 pieces is taken off', carton, 1, 2, { pendingBase: 7 }, 12, 2_000],
    ['a JOD line of 0.335 keeps 0.335', { id: 'l2', product: '2', quantity: 1, factor: 1, refundable: 335, returned: 0 }, 1, 3, {}, 1, 335],
    ['the same line in a 2-decimal shop is cut to 0.34', { id: 'l2', product: '2', quantity: 1, factor: 1, refundable: 335, returned: 0 }, 1, 2, {}, 1, 340],
    ['all returned: nothing left, never below zero', { ...carton, returned: 3 }, 1, 2, {}, 0, 2_000],
  ] as const)('%s', (_, line, unit, decimals, extra, available, ceiling) => {
    const limits = returnLimits(line, unit, decimals, extra);
    expect(limits.available).toBe(available);
    expect(limits.ceiling).toBe(ceiling);
  });

  it('counts queued returns of the sale by its id or client uuid, by line else by product, failed jobs aside', () => {
    const job = (status: string, payload: Record<string, unknown>) => ({ type: 'sale_return', status, payload });
    const jobs = [
      job('pending', { sale: null, sale_client_uuid: 'u1', items: [{ sale_item: null, product: '1', quantity: '2', conversion_factor: 12 }] }),
      job('pending', { sale: 's1', items: [{ sale_item: 'l1', quantity: '3', conversion_factor: 1 }] }),
      job('failed', { sale: 's1', items: [{ sale_item: 'l1', quantity: '9' }] }),
      job('pending', { sale: 's2', items: [{ sale_item: 'l1', quantity: '4' }] }),
      { type: 'sale', status: 'pending', payload: { sale: 's1', items: [{ sale_item: 'l1', quantity: '8' }] } },
    ];
    expect([...pendingReturnedBase(jobs, { id: 's1', clientUuid: 'u1' })]).toEqual([['p:1', 24], ['l1', 3]]);
  });
});

const line = (over: Partial<ReturnLine> = {}): ReturnLine => ({
  saleItem: 'l1', product: '1', productName: 'شاي', unit: null, unitName: 'حبة', factor: 1, quantity: 1, price: 2_000, discount: 0,
  ceiling: 2_000, available: 19, ...over,
});
const head = { free: false, mayReturnUnlinked: false, refundMethod: 'cash' as const, fund: '1' };

describe('saving a return', () => {
  it.each([
    ['no quantity', [line({ quantity: 0 })], head, RETURN_BLOCKERS.noQuantity],
    ['a free line without the right', [line({ saleItem: null, ceiling: null, available: null })], { ...head, free: true }, RETURN_BLOCKERS.unlinked],
    ['a price one thousandth above what was paid', [line({ price: 2_001 })], head, RETURN_BLOCKERS.aboveCeiling],
    ['a negative price', [line({ price: -1 })], head, RETURN_BLOCKERS.negative],
    ['a discount above the line', [line({ discount: 2_001 })], head, RETURN_BLOCKERS.discount],
    ['more than is left', [line({ quantity: 20 })], head, RETURN_BLOCKERS.quantity],
    ['cash without a fund', [line()], { ...head, fund: null }, RETURN_BLOCKERS.fund],
    ['a price below what was paid, on credit without a fund', [line({ price: 1_500 })], { ...head, refundMethod: 'credit' as const, fund: null }, null],
  ] as const)('%s', (_, lines, o, blocker) => {
    expect(returnBlocker(lines, o)).toBe(blocker);
  });

  it('sends amounts at the sale decimals and only the lines with a quantity', () => {
    const doc = buildReturnDocument(
      { sale: null, saleClientUuid: 'u1', client: 1, refundMethod: 'credit', fund: '1', reason: 'بضاعة تالفة', note: '' },
      [line({ price: 335, quantity: 3, discount: 5 }), line({ saleItem: null, quantity: 0 })], 3,
    );
    expect(doc).toMatchObject({ sale: null, sale_client_uuid: 'u1', fund: null, total_amount: '1.000' });
    expect(doc['items']).toEqual([expect.objectContaining({ sale_item: 'l1', quantity: '3', price: '0.335', discount: '0.005', total_price: '1.000' })]);
  });

  it('reads refusals and serials', () => {
    expect(firstErrorText({ items: [{ quantity: ['الكمية أكبر من المتاح'] }] })).toBe('الكمية أكبر من المتاح');
    expect(firstErrorText({ error: 'مرفوض', items: ['x'] })).toBe('مرفوض');
    expect(isFundShort({ status: 400, error: { fund: ['رصيد الصندوق «الرئيسي» غير كافٍ'] } })).toBe(true);
    expect(isFundShort({ status: 400, error: { error: 'غير كاف' } })).toBe(false);
    expect(shownSerial({ serial: '6f1c2f1e-8a0b-4c1e-9d2a-1b2c3d4e5f60', return_serial: 'RET-2026-00001' })).toBe('RET-2026-00001');
    expect(shownSerial({ id: 'offline-ret-4' })).toBe('بانتظار الترقيم');
  });
});
