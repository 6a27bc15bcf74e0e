import { Thousandths, addMoney, moneyToText, toThousandthsOr } from '../../../core/money';

type Rec = Record<string, unknown>;

export interface CashAuditPayload {
  sales?: Rec;
  expenses?: Rec;
  payroll?: Rec;
  suppliers?: Rec;
  collections?: Rec;
  remaining?: Rec;
  meta?: Rec;
  details?: { cash_expenses?: Rec[]; bank_expenses?: Rec[]; payroll?: Rec[]; suppliers?: Rec[] };
  by_currency?: Rec[] | Record<string, Rec> | null;
}

/** The rows a detail table keeps; the others become one summary row. */
export const DETAIL_ROWS = 18;

export interface AuditLine {
  label: string;
  value: string;
  strong?: boolean;
}

export interface AuditSection {
  title: string;
  lines: AuditLine[];
}

export interface DetailTable {
  title: string;
  headers: string[];
  rows: string[][];
  /** "+N بنداً أخرى" and their sum, when there were more rows than kept. */
  rest: { label: string; sum: string } | null;
}

const m = (v: unknown): Thousandths => toThousandthsOr(v, 0);
const str = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/** A detail table's first rows, and the others as one row whose last cell is their sum. */
export function limitRows<T extends Rec>(rows: readonly T[], decimals: number, limit = DETAIL_ROWS): { kept: T[]; rest: { label: string; sum: string } | null } {
  if (rows.length <= limit) return { kept: [...rows], rest: null };
  const others = rows.slice(limit);
  const sum = addMoney(...others.map((r) => m(r['amount'])));
  return { kept: rows.slice(0, limit), rest: { label: '+' + others.length + ' بنداً أخرى', sum: moneyToText(sum, decimals) } };
}

/** The sections of the audit, shared by both vouchers and the A4 page. Amount texts are left to the caller's formatter. */
export function auditSections(p: CashAuditPayload, decimals: number): { sales: AuditSection; expenses: AuditSection; suppliers: AuditSection; grand: AuditSection; debts: AuditSection } {
  const t = (v: Thousandths) => moneyToText(v, decimals);
  const s = p.sales ?? {};
  const sales: AuditLine[] = [{ label: 'مبيعات نقدية', value: t(m(s['cash'])) }];
  if (m(s['exchange_in']) > 0) sales.push({ label: 'فروقات صرف مقبوضة', value: t(m(s['exchange_in'])) });
  if (m(s['exchange_out']) > 0) sales.push({ label: 'فروقات صرف مردودة', value: t(m(s['exchange_out'])) });
  sales.push({ label: 'مبيعات بنكية', value: t(m(s['bank'])) }, { label: 'مبيعات آجلة', value: t(m(s['credit'])) });
  if (m(s['clearing']) > 0) sales.push({ label: 'مبيعات مقاصة', value: t(m(s['clearing'])) });
  sales.push({ label: 'صافي المبيعات', value: t(m(s['net'])), strong: true });

  const e = p.expenses ?? {};
  const sup = p.suppliers ?? {};
  const col = p.collections ?? {};
  const rem = p.remaining ?? {};
  const cashIn = addMoney(m(s['cash']), m(col['cash']));
  const remainingCash = m(rem['cash']);
  const remainingBank = m(rem['bank']);
  return {
    sales: { title: 'المبيعات', lines: sales },
    expenses: { title: 'المصروفات التشغيلية', lines: [
      { label: 'نقداً', value: t(m(e['cash'])) }, { label: 'بنكياً', value: t(m(e['bank'])) },
      { label: 'الإجمالي', value: t(addMoney(m(e['cash']), m(e['bank']))), strong: true },
    ] },
    suppliers: { title: 'دفعات الموردين', lines: [
      { label: 'نقداً', value: t(m(sup['cash'])) }, { label: 'بنكياً', value: t(m(sup['bank'])) },
      { label: 'الإجمالي', value: t(addMoney(m(sup['cash']), m(sup['bank']))), strong: true },
    ] },
    grand: { title: 'المطابقة الكبرى', lines: [
      { label: 'النقد المقبوض (مبيعات نقدية + تحصيلات نقدية)', value: t(cashIn) },
      { label: '(-) مصروفات نقدية', value: t(m(e['cash'])) },
      { label: '(-) رواتب وسلف نقدية', value: t(m(p.payroll?.['cash'])) },
      { label: '(-) دفعات موردين نقدية', value: t(m(sup['cash'])) },
      { label: 'النقد المتبقي', value: t(remainingCash), strong: true },
      { label: 'الرصيد البنكي المتبقي', value: t(remainingBank), strong: true },
      { label: 'إجمالي المتبقي', value: t(addMoney(remainingCash, remainingBank)), strong: true },
    ] },
    debts: { title: 'الديون', lines: [
      { label: 'مبيعات آجلة جديدة', value: t(m(s['credit'])) },
      { label: 'تحصيلات نقدية', value: t(m(col['cash'])) }, { label: 'تحصيلات بنكية', value: t(m(col['bank'])) },
      { label: 'إجمالي المحصّل', value: t(addMoney(m(col['cash']), m(col['bank']))), strong: true },
    ] },
  };
}

/** The per-currency rows: net liquidity (remaining cash + bank) and net sales of each currency. */
export function currencyRows(p: CashAuditPayload): { code: string; cash: string; bank: string; liquidity: string; sales: string }[] {
  const raw = p.by_currency;
  const list: Rec[] = Array.isArray(raw) ? raw : raw && typeof raw === 'object' ? Object.entries(raw).map(([k, v]) => ({ currency_code: k, ...v })) : [];
  return list.filter((r) => str(r['currency_code'])).map((r) => {
    const cash = m(r['remaining_cash']);
    const bank = m(r['remaining_bank']);
    const sales = r['sales_net'] !== undefined ? m(r['sales_net']) : addMoney(m(r['sales_cash']), m(r['sales_bank']), m(r['sales_credit']));
    const d = str(r['currency_code']) === 'JOD' || str(r['currency_code']) === 'KWD' ? 3 : 2;
    return { code: str(r['currency_code']), cash: moneyToText(cash, d), bank: moneyToText(bank, d), liquidity: moneyToText(addMoney(cash, bank), d), sales: moneyToText(sales, d) };
  });
}

/** The four detail tables, with a branch column when the payload names shops. */
export function detailTables(p: CashAuditPayload, decimals: number): DetailTable[] {
  const d = p.details ?? {};
  const branches = Array.isArray(p.meta?.['shops']) && (p.meta?.['shops'] as unknown[]).length > 0;
  const table = (title: string, headers: string[], rows: Rec[] | undefined, cells: (r: Rec) => string[]): DetailTable => {
    const { kept, rest } = limitRows(rows ?? [], decimals);
    const withBranch = (r: Rec) => (branches ? [str(r['shop_name'])] : []).concat(cells(r), [moneyToText(m(r['amount']), decimals)]);
    return { title, headers: (branches ? ['الفرع'] : []).concat(headers, ['المبلغ']), rows: kept.map(withBranch), rest };
  };
  return [
    table('المصروفات النقدية', ['التصنيف', 'البيان', 'ملاحظة'], d.cash_expenses, (r) => [str(r['category']), str(r['statement']), str(r['note'])]),
    table('المصروفات البنكية', ['البنك', 'البيان'], d.bank_expenses, (r) => [str(r['bank']), str(r['statement'])]),
    table('الرواتب والسلف', ['الموظف', 'النوع'], d.payroll, (r) => [str(r['employee']), str(r['type'])]),
    table('دفعات الموردين', ['المورد', 'المرجع', 'الطريقة'], d.suppliers, (r) => [str(r['supplier']), str(r['reference']), str(r['payment_method'])]),
  ];
}

/** The preview scale of the A4 page: fitted into 1,060 pixels of height, never below 0.8 and never enlarged. */
export function a4PreviewScale(pageHeight: number): number {
  if (!(pageHeight > 0)) return 1;
  return Math.min(1, Math.max(0.8, 1060 / pageHeight));
}
