import { describe, expect, it } from 'vitest';
import { MovementDraft, PartnerDraft, movementBody, movementError, partnerBody, partnerFormError, readShare } from './partner-rules';

const partner = (p: Partial<PartnerDraft> = {}): PartnerDraft => ({ name: 'خالد', phone: '', email: '', notes: '', profit_percentage: '50', opening_balance: '1500', is_active: true, ...p });
const move = (p: Partial<MovementDraft> = {}): MovementDraft => ({ partner: '1', transaction_type: 'cash_withdrawal', amount: '100', fund: '4', notes: '', ...p });

describe('partners', () => {
  it.each([
    ['100', '100.00'], ['0', '0.00'], ['', '0.00'], ['٣٣٫٥', '33.50'], ['100.5', null], ['-1', null], ['abc', null],
  ])('a share of %j reads %j', (typed, read) => {
    expect(readShare(typed)).toBe(read);
  });

  it('refuses a missing name and a share above 100', () => {
    expect(partnerFormError(partner({ name: ' ' }))).toBe('الرجاء إدخال اسم الشريك');
    expect(partnerFormError(partner({ profit_percentage: '100.5' }))).toBe('الرجاء إدخال نسبة أرباح صحيحة بين 0 و 100%');
    expect(partnerFormError(partner({ profit_percentage: '100' }))).toBeNull();
  });

  it('an edit sends no balance; a new partner sends its opening balance; empty texts are left out', () => {
    expect(partnerBody(partner(), false, 2)).toEqual({ name: 'خالد', profit_percentage: '50.00', is_active: true });
    expect(partnerBody(partner({ phone: ' 0599 ' }), true, 3)).toEqual({ name: 'خالد', profit_percentage: '50.00', is_active: true, phone: '0599', current_balance: '1500.000' });
  });

  it.each([
    [move({ amount: '0' }), 'الرجاء إدخال مبلغ صحيح أكبر من الصفر'],
    [move({ amount: '-5' }), 'الرجاء إدخال مبلغ صحيح أكبر من الصفر'],
    [move({ amount: '1.234' }), 'الرجاء إدخال مبلغ صحيح أكبر من الصفر'],
    [move({ partner: '' }), 'الرجاء اختيار الشريك'],
    [move(), null],
  ])('movement %j: %j', (d, error) => {
    expect(movementError(d, 2)).toBe(error);
  });

  it('a movement without a fund is sent without the fund field, its amount positive at the shop\'s decimals', () => {
    expect(movementBody(move({ fund: '', notes: ' سحب ' }), 2, 'u-1')).toEqual({ partner: '1', transaction_type: 'cash_withdrawal', amount: '100.00', client_uuid: 'u-1', notes: 'سحب' });
    expect(movementBody(move(), 0, 'u-2')['fund']).toBe('4');
  });
});
