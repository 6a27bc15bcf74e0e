import { decimal, div, mul, readDecimalText, toText } from '../../core/money';
import { daysBetween } from '../../domain/expenses/expense-days';

type Row = Record<string, unknown>;
export type Frequency = 'weekly' | 'monthly' | 'yearly';

/** The monthly cost of an obligation: estimate × (52/12 weekly, 1 monthly, 1/12 yearly) ÷ interval, two decimals. */
export function monthlyEquivalent(estimate: string, frequency: Frequency, interval: number): string {
  const [num, den] = frequency === 'weekly' ? [52, 12] : frequency === 'yearly' ? [1, 12] : [1, 1];
  return toText(div(mul(decimal(estimate || '0'), decimal(num)), decimal(den * Math.max(1, interval)), 2), 2);
}

const UNITS: Record<Frequency, [string, string, string, string, string]> = {
  weekly: ['أسبوعياً', 'كل أسبوعين', 'أسابيع', 'أسبوع', ''],
  monthly: ['شهرياً', 'كل شهرين', 'أشهر', 'شهر', ''],
  yearly: ['سنوياً', 'كل سنتين', 'سنوات', 'سنة', ''],
};

export function frequencyText(frequency: Frequency, interval: number): string {
  const u = UNITS[frequency] ?? UNITS.monthly;
  if (interval <= 1) return u[0];
  if (interval === 2) return u[1];
  return interval <= 10 ? `كل ${interval} ${u[2]}` : `كل ${interval} ${u[3]}`;
}

/** An instalment's state in words, the days counted between calendar dates. */
export function instalmentStatus(status: string, due: string, today: string): string {
  if (status === 'paid') return 'مدفوع';
  if (status === 'skipped') return 'متجاوَز';
  const left = daysBetween(today, due);
  if (left < 0) return left === -1 ? 'متأخر يوماً' : left === -2 ? 'متأخر يومين' : `متأخر ${-left} يوم`;
  if (left === 0) return 'مستحق اليوم';
  if (left === 1) return 'مستحق غداً';
  return `بعد ${left} أيام`;
}

export function progress(paid: number, skipped: number, total: number): number {
  return total > 0 ? Math.min(100, Math.round(((paid + skipped) * 100) / total)) : 0;
}

const clamp = (n: number, lo: number, hi: number, fallback: number) => (Number.isFinite(n) ? Math.min(hi, Math.max(lo, Math.round(n))) : fallback);

export interface ObligationForm {
  name: string; category: string; fund: string; amount_type: 'fixed' | 'variable'; amount: string; frequency: Frequency; interval: number;
  start_date: string; end_date: string; remind_days_before: number; auto_record: boolean; is_active: boolean; notes: string;
}

/** A stored obligation as the form edits it (its `stats` left out). */
export function obligationForm(o: Row): ObligationForm {
  const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
  return {
    name: text(o['name']), category: text(o['category']), fund: text(o['fund']), amount_type: o['amount_type'] === 'variable' ? 'variable' : 'fixed', amount: text(o['amount']),
    frequency: (['weekly', 'monthly', 'yearly'].includes(String(o['frequency'])) ? o['frequency'] : 'monthly') as Frequency, interval: Number(o['interval'] ?? 1) || 1,
    start_date: text(o['start_date']).slice(0, 10), end_date: text(o['end_date']).slice(0, 10), remind_days_before: Number(o['remind_days_before'] ?? 3),
    auto_record: o['auto_record'] === true, is_active: o['is_active'] !== false, notes: text(o['notes']),
  };
}

/** A typed instalment as plain decimal text (digits of every script read), when it is above zero; else null. */
function typedAmount(text: string): string | null {
  const d = text.trim() === '' ? null : readDecimalText(text);
  return d && !d.negative && /[1-9]/.test(d.whole + d.fraction) ? d.whole + (d.fraction ? '.' + d.fraction : '') : null;
}

/** The first reason the obligation cannot be saved, or null. */
export function obligationProblem(f: ObligationForm): string | null {
  if (!f.name.trim()) return 'اكتب اسم الالتزام';
  if (!f.category) return 'اختر البند';
  if (f.amount_type === 'fixed' && typedAmount(f.amount) === null) return 'أدخل مبلغ القسط الثابت';
  if (!f.start_date) return 'حدّد أوّل استحقاق';
  if (f.end_date && f.end_date < f.start_date) return 'آخر استحقاق قبل أوّله';
  return null;
}

/** What is sent: the trimmed name, an amount only above zero, clamps, and auto_record only for a fixed amount with a fund. */
export function obligationBody(f: ObligationForm): Row {
  return {
    name: f.name.trim(), category: f.category, fund: f.fund || null, amount_type: f.amount_type, amount: typedAmount(f.amount),
    frequency: f.frequency, interval: clamp(f.interval, 1, 24, 1), start_date: f.start_date, end_date: f.end_date || null,
    remind_days_before: clamp(f.remind_days_before, 0, 60, 3), auto_record: f.auto_record && f.amount_type === 'fixed' && !!f.fund,
    is_active: f.is_active, notes: f.notes,
  };
}

/** How an obligation reminds and pays: "تذكير قبل 3 أيام · يُسجَّل تلقائياً من «بنك فلسطين»". */
export function reminderText(days: number, autoRecord: boolean, fund: string | null): string {
  const when = days <= 0 ? 'تذكير يوم الاستحقاق' : days === 1 ? 'تذكير قبل يوم' : days === 2 ? 'تذكير قبل يومين' : days <= 10 ? `تذكير قبل ${days} أيام` : `تذكير قبل ${days} يوماً`;
  const pay = autoRecord && fund ? `يُسجَّل تلقائياً من «${fund}»` : fund ? `يُدفع من «${fund}»` : 'الصندوق يُختار عند الدفع';
  return `${when} · ${pay}`;
}
