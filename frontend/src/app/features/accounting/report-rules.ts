import { ReportKind } from '../../domain/accounting/accounting.service';

export type ReportTab = 'trial-balance' | 'income-statement' | 'balance-sheet' | 'cash-flow' | 'aged-balances' | 'branch-profitability';

export const REPORT_TABS: { id: ReportTab; label: string }[] = [
  { id: 'trial-balance', label: 'ميزان المراجعة' },
  { id: 'income-statement', label: 'قائمة الدخل' },
  { id: 'balance-sheet', label: 'الميزانية العمومية' },
  { id: 'cash-flow', label: 'التدفقات النقدية' },
  { id: 'aged-balances', label: 'أعمار الذمم' },
  { id: 'branch-profitability', label: 'ربحية الفروع' },
];

export interface ReportFilters {
  from: string;
  to: string;
  warehouse: string;
  aged: 'receivables' | 'payables';
}

/** The server report a tab reads and the filters it is sent (only those set). */
export function reportRequest(tab: ReportTab, f: ReportFilters): { kind: ReportKind; query: Record<string, string> } {
  const set = (q: Record<string, string>) => Object.fromEntries(Object.entries(q).filter(([, v]) => v !== ''));
  switch (tab) {
    case 'trial-balance':
    case 'income-statement':
      return { kind: tab, query: set({ from_date: f.from, to_date: f.to, warehouse: f.warehouse }) };
    case 'balance-sheet':
      return { kind: tab, query: set({ as_of: f.to }) };
    case 'aged-balances':
      return { kind: f.aged === 'payables' ? 'aged-payables' : 'aged-receivables', query: set({ as_of: f.to }) };
    default:
      return { kind: tab, query: set({ from_date: f.from, to_date: f.to }) };
  }
}

/** The export's file name without its extension, or null where the tab has no export. */
export function exportName(tab: ReportTab, f: ReportFilters): string | null {
  const from = f.from || 'بداية_الفترة';
  const to = f.to || 'اليوم';
  switch (tab) {
    case 'trial-balance': return `ميزان_المراجعة_${from}_${to}`;
    case 'income-statement': return `قائمة_الدخل_${from}_${to}`;
    case 'balance-sheet': return `الميزانية_العمومية_${to}`;
    case 'aged-balances': return `${f.aged === 'payables' ? 'أعمار_الذمم_الموردين' : 'أعمار_الذمم_العملاء'}_${to}`;
    default: return null;
  }
}

export const NO_EXPORT = 'التصدير متوفر لتقارير ميزان المراجعة وقائمة الدخل والميزانية العمومية وأعمار الذمم.';

export const LOAD_ERRORS: Record<ReportTab, string> = {
  'trial-balance': 'تعذر جلب ميزان المراجعة.',
  'income-statement': 'تعذر جلب قائمة الدخل.',
  'balance-sheet': 'تعذر جلب الميزانية العمومية.',
  'cash-flow': 'تعذر جلب التدفقات النقدية.',
  'aged-balances': 'تعذر جلب تقرير أعمار الذمم.',
  'branch-profitability': 'تعذر جلب ربحية الفروع.',
};

export const isReportTab = (v: unknown): v is ReportTab => REPORT_TABS.some((t) => t.id === v);

/** Balance-sheet asset rows: codes starting with "12" are fixed assets. */
export function splitAssets<T extends { account_code?: string }>(rows: readonly T[]): { current: T[]; fixed: T[] } {
  return { current: rows.filter((r) => !String(r.account_code ?? '').startsWith('12')), fixed: rows.filter((r) => String(r.account_code ?? '').startsWith('12')) };
}

/** The age buckets of what is owed, by the server's keys. */
export const AGING_BUCKETS = [['0_30', '٠–٣٠ يوماً (حديثة)'], ['31_60', '٣١–٦٠ يوماً'], ['61_90', '٦١–٩٠ يوماً'], ['over_90', 'أكثر من ٩٠ يوماً (متأخرة)']] as const;
