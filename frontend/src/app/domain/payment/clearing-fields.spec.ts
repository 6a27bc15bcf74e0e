import { describe, expect, it } from 'vitest';
import { PAID_ABOVE_TOTAL, REST_NEEDS_CLIENT } from './split-lines';
import { CLEARING_TEXTS, ClearingTarget, accountLabel, clearingError, clearingSummary, clearingVoucherFields, defaultAccount, paidViaFor, searchTargets } from './clearing-fields';

const box = { id: 1, account_type: 'cash_box', bank_name: 'صندوق المحل' };
const wallet = { id: 2, account_type: 'wallet', bank_name: 'جوال باي', account_number: '0599000111' };
const bank = { id: 3, account_type: 'bank', bank_name: 'بنك فلسطين', iban: 'PS92PALS000000000400123456702' };
const supplier = (over: Partial<ClearingTarget> = {}): ClearingTarget => ({ id: 9, serial: 'SUP-0009', supplier_name: 'شركة الأمل', ...over });

describe('clearing fields', () => {
  it.each([
    [box, 'صندوق: صندوق المحل'], [wallet, 'محفظة: جوال باي (0599000111)'], [bank, 'بنك: بنك فلسطين (PS92PALS000000000400123456702)'],
  ])('%j reads %s', (a, label) => expect(accountLabel(a)).toBe(label));

  it.each([
    ['its default', supplier({ bank_accounts: [box, bank], default_bank_account: 3 }), false, 3],
    ['its only one', supplier({ bank_accounts: JSON.stringify([wallet]) }), false, 2],
    ['none of several', supplier({ bank_accounts: [box, bank] }), false, null],
    ['the first when required', supplier({ bank_accounts: [box, bank] }), true, 1],
    ['none without accounts', supplier({ bank_accounts: '' }), true, null],
  ])('the account chosen: %s', (_, t, required, id) => expect(defaultAccount(t, required)?.id ?? null).toBe(id));

  it.each([[box, 'cash'], [wallet, 'wallet'], [bank, 'bank_transfer'], [null, 'bank_transfer']])('paid via for %j', (a, via) => expect(paidViaFor(a)).toBe(via));

  const ok = { supplier: supplier(), account: null, requireAccount: false, total: 100000, paid: null, hasClient: false };
  it.each([
    ['no supplier', { supplier: null }, CLEARING_TEXTS.supplierRequired],
    ['no account when the shop requires one', { requireAccount: true }, CLEARING_TEXTS.accountRequired],
    ['paid above the total by more than five cents', { paid: 100060 }, PAID_ABOVE_TOTAL],
    ['paid five cents above', { paid: 100050 }, null],
    ['a short part without a client', { paid: 60000 }, REST_NEEDS_CLIENT],
    ['a short part on a client\'s account', { paid: 60000, hasClient: true }, null],
    ['the whole total', {}, null],
  ])('%s', (_, over, error) => expect(clearingError({ ...ok, ...over })).toBe(error));

  it('finds suppliers by name or serial', () => {
    const list = [supplier(), supplier({ id: 10, serial: 'SUP-0010', supplier_name: 'مطبعة القدس' })];
    expect(searchTargets(list, 'القدس').map((t) => t.id)).toEqual([10]);
    expect(searchTargets(list, 'sup-0009').map((t) => t.id)).toEqual([9]);
    expect(searchTargets(list, ' ')).toHaveLength(2);
  });

  it.each([
    ['a supplier, its account and a reference', { supplier: supplier(), account: wallet, paidVia: 'wallet', reference: ' W-1 ' },
      { clearing_supplier: 9, supplier_bank_account: 2, customer_paid_via: 'wallet', reference_number: 'W-1' },
      'مقاصة للمورد: شركة الأمل — الحساب / الصندوق: محفظة: جوال باي (0599000111) — دفع عبر: محفظة إلكترونية'],
    ['no account and no reference', { supplier: supplier(), account: null, paidVia: 'cash', reference: '' },
      { clearing_supplier: 9, supplier_bank_account: null, customer_paid_via: 'cash' },
      'مقاصة للمورد: شركة الأمل — دفع عبر: نقداً للمورد'],
  ])('a voucher cleared with %s', (_, value, fields, summary) => {
    expect(clearingVoucherFields(value)).toEqual(fields);
    expect(clearingSummary(value)).toBe(summary);
  });
});
