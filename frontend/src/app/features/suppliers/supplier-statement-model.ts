import { Decimal, MoneyDecimals, ZERO, add, tryDecimal, toText } from '../../core/money';

type Row = Record<string, unknown>;

const dec = (v: unknown): Decimal => tryDecimal(v ?? 0) ?? ZERO;
const present = (v: unknown) => v !== undefined && v !== null && v !== '';

/** "STMT-" + the serial without a leading "SUP-" (or "SUP") + "-" + the day as YYYYMMDD. */
export function statementReference(serial: unknown, today: string): string {
  const bare = String(serial ?? '').replace(/^SUP-?/i, '');
  return `STMT-${bare}-${today.replace(/-/g, '')}`;
}

/** Debit and credit of the shown rows, the carried-forward row left out, at the shop's decimals. */
export function statementTotals(rows: readonly Row[], decimals: MoneyDecimals): { debit: string; credit: string } {
  let debit = ZERO;
  let credit = ZERO;
  for (const r of rows) {
    if (r['type'] === 'carried_forward') continue;
    debit = add(debit, dec(r['debit']));
    credit = add(credit, dec(r['credit']));
  }
  return { debit: toText(debit, decimals), credit: toText(credit, decimals) };
}

/** The closing balance: the newest shown row's balance, else the carried-forward, else the current balance, else the supplier's. */
export function closingBalance(rows: readonly Row[], statement: Row, supplierBalance: unknown): string {
  const first = rows[0];
  if (first && present(first['balance_after'])) return String(first['balance_after']);
  if (present(statement['carried_forward'])) return String(statement['carried_forward']);
  if (present(statement['current_balance'])) return String(statement['current_balance']);
  return String(supplierBalance ?? '0');
}

/** The words after the closing balance. */
export function closingWords(balance: unknown): string {
  const d = dec(balance);
  const n = Number(toText(d, 3));
  return n === 0 ? '(متوازن)' : n > 0 ? '(مستحق للمورد علينا)' : '(رصيد مدين لصالحنا)';
}

/** The label of a supplier statement row. */
export function supplierRowLabel(t: Row): string {
  const method = String(t['payment_method'] ?? t['payment_type'] ?? '');
  switch (t['type']) {
    case 'purchase': return 'فاتورة شراء';
    case 'payment': return method === 'offset' ? 'مقاصّة' : method === 'clearing' ? 'دفعة مقاصة' : 'سند صرف';
    case 'purchase_return': return 'مرتجع مشتريات';
    case 'opening_balance': return 'رصيد افتتاحي';
    case 'carried_forward': return 'رصيد منقول';
    case 'client_opening_balance': return 'افتتاحي (زبون)';
    case 'client_sale': return 'مسحوبات (بيع)';
    case 'client_sale_return': return 'مرتجع مسحوبات';
    case 'client_payment':
      return t['transaction_type'] === 'payment' ? 'إرجاع نقدي (زبون)' : t['is_write_off'] === true ? 'شطب دين (زبون)' : 'دفعة مسحوبات';
    default: return String(t['type_label'] ?? t['type'] ?? '');
  }
}

/** The period buttons' dates from the shop's today. */
export function periodRange(which: 'today' | 'week' | 'month' | 'last-month' | 'year' | 'all', today: string): { from: string; to: string } {
  const [y, m, d] = today.split('-').map(Number);
  const pad = (n: number) => String(n).padStart(2, '0');
  const iso = (t: number) => new Date(t).toISOString().slice(0, 10);
  const at = Date.UTC(y, m - 1, d);
  switch (which) {
    case 'today': return { from: today, to: today };
    case 'week': return { from: iso(at - new Date(at).getUTCDay() * 86_400_000), to: today };
    case 'month': return { from: `${y}-${pad(m)}-01`, to: today };
    case 'last-month': {
      const py = m === 1 ? y - 1 : y;
      const pm = m === 1 ? 12 : m - 1;
      return { from: `${py}-${pad(pm)}-01`, to: `${py}-${pad(pm)}-${pad(new Date(Date.UTC(py, pm, 0)).getUTCDate())}` };
    }
    case 'year': return { from: `${y}-01-01`, to: today };
    default: return { from: '', to: '' };
  }
}

/** The period's label: "كل الحركات", one day, or start (or "البداية") " — " end (or "اليوم"). */
export function periodLabel(from: string, to: string): string {
  if (!from && !to) return 'كل الحركات';
  if (from && from === to) return from;
  return `${from || 'البداية'} — ${to || 'اليوم'}`;
}
