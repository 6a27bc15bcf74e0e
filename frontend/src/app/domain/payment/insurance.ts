import { MoneyDecimals, Thousandths, fromText, moneyToText, multiplyByQuantity, quantize } from '../../core/money';
import { PaymentLine } from './payment-line';

export interface InsurancePolicy {
  id: number | string;
  company?: number | string;
  company_name?: string;
  policy_name: string;
  /** The patient's share in percent (0 to 100). */
  co_pay_percentage?: string | number | null;
  max_coverage_amount?: string | number | null;
  requires_pre_approval?: boolean;
  is_active?: boolean;
}

export interface InsuranceCompany {
  id: number | string;
  name: string;
  code?: string;
  phone?: string;
  email?: string;
  discount_percentage?: string;
  notes?: string;
  is_active?: boolean;
  /** The client account that carries the company's balance. */
  client?: number | string | null;
  client_name?: string;
  policies?: InsurancePolicy[];
  client_balance?: string;
  open_claims_total?: string;
}

const read = (v: unknown): Thousandths | null => {
  try {
    return v === null || v === undefined || String(v).trim() === '' ? null : fromText(String(v));
  } catch {
    return null;
  }
};

/** The companies the till can sell to: active, each with its active policies, none without one. */
export function sellableCompanies(companies: readonly InsuranceCompany[]): InsuranceCompany[] {
  return companies
    .filter((c) => c.is_active !== false)
    .map((c) => ({ ...c, policies: (c.policies ?? []).filter((p) => p.is_active !== false) }))
    .filter((c) => c.policies.length > 0);
}

export interface InsuranceSplit {
  patient: Thousandths;
  insurance: Thousandths;
  /** The company's share reached the policy's cap; the patient pays the rest. */
  cappedAt: Thousandths | null;
}

/**
 * The patient's share (the typed one, else the policy's co-pay of the
 * total) within 0 and the total, the rest on the company up to its cap.
 */
export function insuranceSplit(total: Thousandths, policy: InsurancePolicy, typed: Thousandths | null, decimals: MoneyDecimals): InsuranceSplit {
  const percent = Number(policy.co_pay_percentage ?? 10);
  const byPolicy = quantize(Math.round(multiplyByQuantity(total, Number.isFinite(percent) ? percent : 10) / 100), decimals);
  let patient = Math.min(total, Math.max(0, typed ?? byPolicy));
  let insurance = total - patient;
  const cap = read(policy.max_coverage_amount);
  let cappedAt: Thousandths | null = null;
  if (cap !== null && cap >= 0 && insurance > cap) {
    insurance = cap;
    patient = total - cap;
    cappedAt = cap;
  }
  return { patient, insurance, cappedAt };
}

export interface InsuranceForm {
  company: InsuranceCompany | null;
  policy: InsurancePolicy | null;
  cardNumber: string;
  approvalNumber: string;
  patientName: string;
  patientPays: 'cash' | 'card';
  fund: string | number | null;
}

/** The first reason the form cannot be confirmed, or null. */
export function insuranceFormError(f: InsuranceForm, split: InsuranceSplit): string | null {
  if (!f.company || !f.policy) return 'اختر الشركة والفئة.';
  if (f.company.client === null || f.company.client === undefined || f.company.client === '') return 'لا حساب ذمم لهذه الشركة — افتحها من شاشة التأمين واحفظها مرة.';
  if (!f.cardNumber.trim()) return 'رقم بطاقة التأمين إلزامي.';
  if (f.policy.requires_pre_approval && !f.approvalNumber.trim()) return 'هذه الفئة تتطلب رقم موافقة مسبقة.';
  if (split.patient > 0 && (f.fund === null || f.fund === '')) return 'اختر الصندوق الذي تدخله حصة المريض.';
  return null;
}

/** The sale's payment lines and claim: the patient's share now, the company's on its account. */
export function insuranceCheckout(f: InsuranceForm, split: InsuranceSplit, decimals: MoneyDecimals) {
  const text = (t: Thousandths) => moneyToText(t, decimals);
  const payments: PaymentLine[] = [];
  if (split.patient > 0) payments.push({ method: f.patientPays, amount: text(split.patient), fund: f.fund });
  if (split.insurance > 0) payments.push({ method: 'credit', amount: text(split.insurance), fund: null });
  const claim: Record<string, unknown> = { policy_id: f.policy!.id, card_number: f.cardNumber.trim(), patient_share: text(split.patient) };
  if (f.approvalNumber.trim()) claim['approval_number'] = f.approvalNumber.trim();
  if (f.patientName.trim()) claim['patient_name'] = f.patientName.trim();
  return { payments, claim, client: { id: f.company!.client!, name: f.company!.client_name || f.company!.name }, patientName: f.patientName.trim() };
}
