import { describe, expect, it } from 'vitest';
import { InsuranceForm, insuranceCheckout, insuranceFormError, insuranceSplit, sellableCompanies } from './insurance';

const policy = (over = {}) => ({ id: 7, policy_name: 'الفئة أ', co_pay_percentage: '20', max_coverage_amount: null, ...over });

describe('an insurance sale', () => {
  it.each<[string, number, object, number | null, [number, number, number | null]]>([
    ['co-pay 20 % of 100.00', 100_000, {}, null, [20_000, 80_000, null]],
    ['co-pay 20 %, the company capped at 60', 100_000, { max_coverage_amount: '60' }, null, [40_000, 60_000, 60_000]],
    ['a typed share', 100_000, {}, 35_000, [35_000, 65_000, null]],
    ['a typed share above the total', 100_000, {}, 150_000, [100_000, 0, null]],
    ['a negative typed share', 100_000, {}, -5_000, [0, 100_000, null]],
    ['co-pay of an odd total at cents', 33_330, { co_pay_percentage: '15' }, null, [5_000, 28_330, null]],
    ['no co-pay given: ten percent', 50_000, { co_pay_percentage: null }, null, [5_000, 45_000, null]],
  ])('%s', (_name, total, over, typed, [patient, insurance, cap]) => {
    expect(insuranceSplit(total, policy(over), typed, 2)).toEqual({ patient, insurance, cappedAt: cap });
  });

  it('keeps three decimals in a dinar shop', () => {
    expect(insuranceSplit(10_125, policy({ co_pay_percentage: '10' }), null, 3)).toEqual({ patient: 1_013, insurance: 9_112, cappedAt: null });
  });

  it('offers active companies with an active policy only', () => {
    const companies = [
      { id: 1, name: 'أ', policies: [policy({ is_active: false }), policy({ id: 8 })] },
      { id: 2, name: 'ب', is_active: false, policies: [policy()] },
      { id: 3, name: 'ج', policies: [policy({ is_active: false })] },
    ];
    expect(sellableCompanies(companies).map((c) => [c.id, c.policies!.map((p) => p.id)])).toEqual([[1, [8]]]);
  });

  const form = (over: Partial<InsuranceForm> = {}): InsuranceForm => ({
    company: { id: 1, name: 'الشركة', client: 40, client_name: 'تأمين الشركة' }, policy: policy(), cardNumber: 'C-1', approvalNumber: '', patientName: 'سامي',
    patientPays: 'cash', fund: 1, ...over,
  });
  const split = { patient: 20_000, insurance: 80_000, cappedAt: null };

  it.each<[string, Partial<InsuranceForm>, string | null]>([
    ['complete', {}, null],
    ['no policy', { policy: null }, 'اختر الشركة والفئة.'],
    ['a company without its account', { company: { id: 1, name: 'x', client: null } }, 'لا حساب ذمم لهذه الشركة — افتحها من شاشة التأمين واحفظها مرة.'],
    ['no card', { cardNumber: '  ' }, 'رقم بطاقة التأمين إلزامي.'],
    ['approval required', { policy: policy({ requires_pre_approval: true }) }, 'هذه الفئة تتطلب رقم موافقة مسبقة.'],
    ['no fund for the patient', { fund: null }, 'اختر الصندوق الذي تدخله حصة المريض.'],
  ])('the form %s', (_name, over, error) => expect(insuranceFormError(form(over), split)).toBe(error));

  it('sends the patient\'s share, the company\'s on credit, and the claim', () => {
    expect(insuranceCheckout(form({ patientPays: 'card', fund: 3 }), split, 2)).toEqual({
      payments: [{ method: 'card', amount: '20.00', fund: 3 }, { method: 'credit', amount: '80.00', fund: null }],
      claim: { policy_id: 7, card_number: 'C-1', patient_share: '20.00', patient_name: 'سامي' },
      client: { id: 40, name: 'تأمين الشركة' }, patientName: 'سامي',
    });
    expect(insuranceCheckout(form(), { patient: 0, insurance: 100_000, cappedAt: null }, 2).payments).toEqual([{ method: 'credit', amount: '100.00', fund: null }]);
  });
});
