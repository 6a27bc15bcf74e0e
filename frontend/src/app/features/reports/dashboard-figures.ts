import { Thousandths, addMoney, moneyToNumber, subtractMoney, toThousandthsOr } from '../../core/money';
import { addDays } from '../../offline/projections/projection-rows';

type Row = Record<string, unknown>;

export type DashboardPreset = 'today' | 'yesterday' | 'week' | 'month' | 'all' | 'last30' | 'custom';

export const PRESET_BUTTONS: { id: DashboardPreset; label: string }[] = [
  { id: 'today', label: 'اليوم' }, { id: 'yesterday', label: 'أمس' }, { id: 'week', label: 'آخر 7 أيام' }, { id: 'month', label: 'هذا الشهر' }, { id: 'all', label: 'الكل (تراكمي)' },
];

export const SALES_TITLES: Record<DashboardPreset, string> = {
  today: 'مبيعات اليوم', yesterday: 'مبيعات أمس', week: 'مبيعات آخر 7 أيام', month: 'مبيعات هذا الشهر', last30: 'مبيعات آخر 30 يوماً',
  all: 'إجمالي المبيعات', custom: 'مبيعات الفترة المحددة',
};

/** The dates of a preset, from the shop's today. */
export function presetRange(preset: DashboardPreset, today: string): { start: string | null; end: string | null } {
  switch (preset) {
    case 'today': return { start: today, end: today };
    case 'yesterday': { const d = addDays(today, -1); return { start: d, end: d }; }
    case 'week': return { start: addDays(today, -6), end: today };
    case 'last30': return { start: addDays(today, -29), end: today };
    case 'month': return { start: `${today.slice(0, 8)}01`, end: today };
    default: return { start: null, end: null };
  }
}

const t = (v: unknown): Thousandths => toThousandthsOr(v, 0);
const obj = (v: unknown): Row => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Row) : {});

/** The figures the dashboard draws, read from a summary (absent = 0), with the derived ones. */
export function dashboardFigures(s: Row) {
  const sales = obj(s['sales']);
  const purchases = obj(s['purchases']);
  const funds = obj(s['funds']);
  const debts = obj(s['debts']);
  const list = Array.isArray(funds['list']) ? (funds['list'] as Row[]) : [];
  const active = list.filter((f) => f['is_active'] !== false);
  // A fund in another currency counts with its base equivalent (none known: it cannot be added to the shop's money).
  const inBase = (f: Row) => ('base_equivalent_balance' in f ? t(f['base_equivalent_balance']) : t(f['balance']));
  const sumOf = (rows: Row[]) => rows.reduce<Thousandths>((a, f) => addMoney(a, inBase(f)), 0);
  const totalCash = t(funds['total_cash']);
  const supplierDebts = t(obj(debts['suppliers'])['total']);
  const chart = obj(s['chart']);
  const chartSales = (Array.isArray(chart['sales']) ? chart['sales'] : []).map((v) => Number(v) || 0);
  const chartPurchases = (Array.isArray(chart['purchases']) ? chart['purchases'] : []).map((v) => Number(v) || 0);
  const labels = Array.isArray(chart['labels']) ? (chart['labels'] as string[]) : [];
  const peakValue = Math.max(0, ...chartSales);
  const recent = Array.isArray(s['recent_operations']) ? (s['recent_operations'] as Row[]) : [];
  const recentSales = recent.filter((r) => r['type'] === 'sale');
  return {
    sales: { count: Number(sales['count']) || 0, total: t(sales['total']), cash: t(sales['cash']), bank: t(sales['bank']), credit: t(sales['credit']) },
    purchases: { count: Number(purchases['count']) || 0, total: t(purchases['total']) },
    expenses: t(obj(s['expenses'])['total']),
    profit: { net: t(obj(s['profit'])['net_surplus']), operating: t(obj(s['profit'])['operating']), margin: Number(obj(s['profit'])['gross_margin_pct']) || 0 },
    cashFlowNet: t(obj(s['cash_flow'])['net']),
    totalCash,
    cashFunds: sumOf(active.filter((f) => f['fund_type'] !== 'bank')),
    bankFunds: sumOf(active.filter((f) => f['fund_type'] === 'bank')),
    funds: list,
    clientDebts: { count: Number(obj(debts['clients'])['count']) || 0, total: t(obj(debts['clients'])['total']) },
    supplierDebts: { count: Number(obj(debts['suppliers'])['count']) || 0, total: supplierDebts },
    solvency: supplierDebts > 0 ? Math.min(Math.round((totalCash * 100) / supplierDebts), 100) : 100,
    deficit: subtractMoney(supplierDebts, totalCash) > 0 ? subtractMoney(supplierDebts, totalCash) : 0,
    inventory: obj(s['inventory']),
    topDebtors: Array.isArray(s['top_debtors']) ? (s['top_debtors'] as Row[]) : [],
    chart: { labels, sales: chartSales, purchases: chartPurchases, scale: Math.max(100, ...chartSales, ...chartPurchases) },
    peakDay: peakValue > 0 ? labels[chartSales.indexOf(peakValue)] ?? null : null,
    live: (recentSales.length ? recentSales : recent).slice(0, 4),
  };
}

export const units = moneyToNumber;
