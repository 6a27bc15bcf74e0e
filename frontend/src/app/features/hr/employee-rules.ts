import { sign } from '../../core/money';
import { amountText, readAmount } from './hr-amounts';
import { HR_TEXTS } from './hr-messages';

type Row = Record<string, unknown>;

export const EMPLOYEE_FIELDS = ['name', 'employee_code', 'phone', 'email', 'national_id', 'job_title', 'department', 'hire_date', 'is_active'] as const;
export const CONTRACT_FIELDS = ['pay_basis', 'base_rate', 'pay_frequency', 'work_days_per_month', 'work_hours_per_day', 'calendar', 'allowance_label', 'allowance_amount'] as const;
const MONEY_FIELDS = new Set(['base_rate', 'allowance_amount']);

export interface EmployeeFormValue {
  name: string;
  employee_code: string;
  phone: string;
  email: string;
  national_id: string;
  job_title: string;
  department: string;
  hire_date: string;
  is_active: boolean;
  pay_basis: string;
  base_rate: string;
  pay_frequency: string;
  work_days_per_month: string;
  work_hours_per_day: string;
  calendar: string;
  allowance_label: string;
  allowance_amount: string;
}

export function emptyEmployeeForm(today: string): EmployeeFormValue {
  return {
    name: '', employee_code: '', phone: '', email: '', national_id: '', job_title: '', department: '', hire_date: today, is_active: true,
    pay_basis: 'monthly', base_rate: '', pay_frequency: 'monthly', work_days_per_month: '26', work_hours_per_day: '8', calendar: '',
    allowance_label: '', allowance_amount: '',
  };
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/** The form filled from an employee and their current contract. */
export function employeeFormOf(e: Row, today: string): EmployeeFormValue {
  const c = (e['current_contract'] as Row | null) ?? {};
  const base = emptyEmployeeForm(today);
  return {
    ...base,
    ...Object.fromEntries(EMPLOYEE_FIELDS.filter((f) => f !== 'is_active').map((f) => [f, text(e[f]) || base[f]])),
    is_active: e['is_active'] !== false,
    ...Object.fromEntries(CONTRACT_FIELDS.map((f) => [f, text(c[f]) || (f === 'calendar' ? '' : base[f])])),
  } as EmployeeFormValue;
}

/** Why the form cannot be saved, or null. */
export function employeeFormError(f: EmployeeFormValue): string | null {
  if (!f.name.trim()) return HR_TEXTS.nameRequired;
  const rate = readAmount(f.base_rate);
  if (!rate || sign(rate) <= 0) return HR_TEXTS.rateRequired;
  return null;
}

/** A contract field's value as sent: money at the shop's decimals, counts as numbers, an empty calendar as none. */
function contractValue(field: string, value: string, decimals: number): unknown {
  if (MONEY_FIELDS.has(field)) return amountText(readAmount(value), decimals);
  if (field === 'work_days_per_month') return Number(value) || 26;
  if (field === 'work_hours_per_day') return amountText(readAmount(value), 2);
  if (field === 'calendar') return value ? Number(value) || value : null;
  return value;
}

function employeeFields(f: EmployeeFormValue): Row {
  return Object.fromEntries(EMPLOYEE_FIELDS.map((k) => [k, typeof f[k] === 'string' ? (f[k] as string).trim() : f[k]]));
}

/** A new employee with the first contract as the initial_* fields. */
export function createBody(f: EmployeeFormValue, decimals: number): Row {
  const body = employeeFields(f);
  for (const k of CONTRACT_FIELDS) {
    const name = k === 'calendar' ? 'initial_calendar_id' : `initial_${k}`;
    if (k === 'work_days_per_month' || k === 'work_hours_per_day' || k === 'pay_basis' || k === 'base_rate' || k === 'pay_frequency' || f[k] !== '') {
      body[name] = contractValue(k, f[k] as string, decimals);
    }
  }
  return body;
}

/** The employee fields that changed. */
export function employeePatch(before: EmployeeFormValue, after: EmployeeFormValue): Row {
  const now = employeeFields(after);
  const then = employeeFields(before);
  return Object.fromEntries(Object.entries(now).filter(([k, v]) => v !== then[k]));
}

/**
 * The new contract an edit starts, or null when no contract field changed (a
 * new phone number must not start a contract). Figures are compared as
 * amounts, so "2600" and "2600.00" are the same rate.
 */
export function contractChange(before: EmployeeFormValue, after: EmployeeFormValue, decimals: number): Row | null {
  const changed = CONTRACT_FIELDS.some((k) => JSON.stringify(contractValue(k, before[k], decimals)) !== JSON.stringify(contractValue(k, after[k], decimals)));
  if (!changed) return null;
  return Object.fromEntries(CONTRACT_FIELDS.map((k) => [k, contractValue(k, after[k], decimals)]));
}

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The last day a contract holds, as typed: a real YYYY-MM-DD date, else null (never quietly today). */
export function terminationDate(input: string): string | null {
  const v = input.trim();
  const m = DATE.exec(v);
  if (!m) return null;
  const d = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
  return d.getUTCDate() === Number(m[3]) && d.getUTCMonth() === Number(m[2]) - 1 ? v : null;
}

export const BAD_END_DATE = 'اكتب آخر يوم بالصيغة YYYY-MM-DD';
