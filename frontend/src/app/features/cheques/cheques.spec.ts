import { describe, expect, it } from 'vitest';
import type { OutboxJob } from '../../offline/store/job-row';
import { applyPendingActions, blankForm, changedFields, chequeActions, chequeFormError, chequeTotals, isNearDue, labelOf, newChequeBody, statusOf, switchType } from './cheque-rules';
import { chequeShareCard } from './cheque-rules';

describe('cheque statuses', () => {
  it.each([['received', 'مستلم'], ['bounced', 'مرتد'], ['weird', 'برسم التحصيل'], [null, 'برسم التحصيل']])('%s reads %s', (status, label) => {
    expect(labelOf({ status })).toBe(label);
  });

  it('drops emoji from a stored label', () => {
    expect(labelOf({ status: 'cancelled', status_label: '❌ ملغي' })).toBe('ملغي');
    expect(labelOf({ status: 'cleared', status_label: '✅ تم 🏦' })).toBe('تم');
  });

  it('totals exactly at two decimals over the rows', () => {
    const rows = [{ status: 'received', amount: '0.10' }, { status: 'under_collection', amount: '0.20' }, { status: 'cleared', amount: '1000.005' }, { status: 'bounced', amount: '3' }, { status: 'x', amount: 'bad' }];
    expect(chequeTotals(rows)).toEqual({ all: '1003.31', awaiting: '0.30', cleared: '1000.01', bounced: '3.00' });
  });

  it.each([['2026-03-31', false], ['2026-04-01', true], ['2026-04-05', true], ['2026-04-06', false], ['2026-03-30', false], ['', false]])('due %s near: %s', (due, near) => {
    expect(isNearDue(due, '2026-03-31')).toBe(near);
  });
});

describe('cheque actions', () => {
  const all = () => true;
  it.each([
    [{ type: 'incoming', status: 'received' }, all, ['collect', 'endorse', 'bounce']],
    [{ type: 'incoming', status: 'cleared' }, all, ['bounce']],
    [{ type: 'incoming', status: 'bounced' }, all, []],
    [{ type: 'outgoing', status: 'under_collection' }, all, ['pay', 'cancel']],
    [{ type: 'outgoing', status: 'cleared' }, all, []],
    [{ type: 'incoming', status: 'received' }, (c: string) => c !== 'cheques.process', []],
    [{ type: 'outgoing', status: 'received' }, (c: string) => c === 'cheques.manage', ['cancel']],
  ])('%j', (c, can, want) => {
    expect(chequeActions(c, can)).toEqual(want);
  });

  it('lays queued actions over the rows in the order they were made', () => {
    const job = (id: number, type: string, entity: string, created: number, payload = {}) => ({ id, type, entity_id: entity, created_at: created, status: 'pending', payload }) as unknown as OutboxJob;
    const rows = applyPendingActions([{ id: 'a', type: 'incoming', status: 'received' }, { id: 'b', type: 'outgoing', status: 'under_collection' }], [
      job(2, 'cheque_bounce', 'a', 2000), job(1, 'cheque_edit', 'a', 1000, { amount: '5.00' }), job(3, 'cheque_clear', 'b', 3000, { fund_id: 5 }),
    ]);
    expect(rows[0]).toMatchObject({ status: 'bounced', status_label: 'مرتد', amount: '5.00', is_pending_sync: true, bounced_at: new Date(2000).toISOString() });
    expect(rows[1]).toMatchObject({ status: 'cleared', status_label: 'مصروف', fund: 5 });
    expect(statusOf(rows[1]['status'])).toBe('cleared');
  });
});

describe('the cheque form', () => {
  it('moves the shop name between beneficiary and drawer, keeping a typed name', () => {
    const f = blankForm('incoming', 'المتجر', '2026-01-01');
    expect(switchType(f, 'outgoing', 'المتجر')).toMatchObject({ drawer_name: 'المتجر', beneficiary_name: '' });
    expect(switchType({ ...f, drawer_name: 'سامر' }, 'outgoing', 'المتجر')).toMatchObject({ drawer_name: 'سامر', beneficiary_name: '' });
    expect(switchType(switchType(f, 'outgoing', 'المتجر'), 'incoming', 'المتجر')).toMatchObject({ drawer_name: '', beneficiary_name: 'المتجر' });
  });

  it.each([
    [{ cheque_number: ' ', amount: '10' }, 'يرجى إدخال رقم الشيك'], [{ cheque_number: '1', amount: 'abc' }, 'يرجى إدخال مبلغ صحيح للشيك'],
    [{ cheque_number: '1', amount: '0' }, 'يرجى إدخال مبلغ صحيح للشيك'], [{ cheque_number: '1', amount: '١٢٫٥' }, null],
  ])('%j -> %s', (fields, error) => {
    expect(chequeFormError({ ...blankForm('incoming', 'م', '2026-01-01'), ...fields })).toBe(error);
  });

  it('saves defaults and two decimals; an edit sends what changed', () => {
    const body = newChequeBody({ ...blankForm('outgoing', 'م', '2026-01-01'), cheque_number: ' 77 ', amount: '١٢٫٥' }, 'u1', 't');
    expect(body).toMatchObject({ id: 'u1', cheque_number: '77', amount: '12.50', bank_name: 'بنك عام', beneficiary_name: 'غير محدد', status_label: 'محرر لمورد' });
    expect(changedFields(body, { ...blankForm('outgoing', 'م', '2026-01-01'), cheque_number: '77', amount: '12.5', notes: 'x' })).toEqual({ notes: 'x' });
  });
});

describe('a cheque as a chat card', () => {
  const money = (v: unknown) => `${v} ₪`;
  it.each([
    ['an incoming cheque names its bank, client and amount', { id: 'chq-1', cheque_number: '100232', bank_name: 'البنك الإسلامي', client_name: 'أحمد', amount: '480.50' },
      { entityType: 'cheque', entityId: 'chq-1', title: 'شيك 100232', reference: '100232', subtitle: 'البنك الإسلامي — أحمد — 480.50 ₪' }],
    ['without a party, the drawer of an incoming one', { id: 'chq-2', cheque_number: '7', drawer_name: 'سامر', amount: '5' },
      { entityType: 'cheque', entityId: 'chq-2', title: 'شيك 7', reference: '7', subtitle: 'سامر — 5 ₪' }],
  ])('%s', (_, cheque, card) => expect(chequeShareCard(cheque, money)).toEqual(card));

  it('is not offered for a cheque that has not reached the server', () => {
    expect(chequeShareCard({ id: 'x', cheque_number: '1', is_pending_sync: true }, money)).toBeNull();
    expect(chequeShareCard({ id: 'x', cheque_number: '1', local_pending: true }, money)).toBeNull();
  });
});
