import { KeyValueStore, readJson } from '../../core/storage/web-storage';

export const LAYOUT_KEY = 'kesto_statement_layout';

export const SWITCHES = [
  { key: 'items', label: 'تفاصيل الأصناف', hint: 'جدول أصناف كل فاتورة تحتها' },
  { key: 'journal', label: 'رقم القيد المحاسبي', hint: 'للمطابقة مع دفتر اليومية' },
  { key: 'notes', label: 'البيان والملاحظات', hint: 'ملاحظات الحركة والمستلم والخصم' },
  { key: 'created_by', label: 'اسم المُنشئ', hint: 'من سجّل كل حركة' },
  { key: 'tafqeet', label: 'المبلغ كتابةً', hint: 'الرصيد الختامي بالحروف' },
  { key: 'signatures', label: 'خانات التوقيع', hint: 'المحاسب والختم والاعتماد' },
] as const;

export type SwitchKey = (typeof SWITCHES)[number]['key'];

export interface StatementLayout {
  orientation: 'portrait' | 'landscape';
  items: boolean;
  journal: boolean;
  notes: boolean;
  created_by: boolean;
  tafqeet: boolean;
  signatures: boolean;
}

export const DEFAULT_LAYOUT: Readonly<StatementLayout> = {
  orientation: 'portrait', items: true, journal: true, notes: true, created_by: false, tafqeet: true, signatures: true,
};

/** The kept layout laid over the defaults (unknown or mistyped members ignored). */
export function readLayout(store: KeyValueStore): StatementLayout {
  const kept = readJson<Record<string, unknown>>(store, LAYOUT_KEY, {});
  const out: StatementLayout = { ...DEFAULT_LAYOUT };
  if (kept && typeof kept === 'object') {
    if (kept['orientation'] === 'portrait' || kept['orientation'] === 'landscape') out.orientation = kept['orientation'];
    for (const s of SWITCHES) if (typeof kept[s.key] === 'boolean') out[s.key] = kept[s.key] as boolean;
  }
  return out;
}

export type ExportPeriod = 'reset' | 'all' | 'range';

export interface ExportChoice {
  period: ExportPeriod;
  from: string;
  to: string;
  combined: boolean;
  reversals: '0' | '1';
  layout: StatementLayout;
}

/** The reversal choice the shop's setting leaves: "hide" fixes "0", "show" fixes "1", "ask" lets the user choose. */
export function reversalsFor(setting: 'ask' | 'hide' | 'show', chosen: '0' | '1'): '0' | '1' {
  return setting === 'hide' ? '0' : setting === 'show' ? '1' : chosen;
}

/** The download's request parameters. */
export function exportParams(format: 'pdf' | 'excel', c: ExportChoice, o: { resetAllowed: boolean }): Record<string, string> {
  const out: Record<string, string> = { export: format, orientation: c.layout.orientation };
  for (const s of SWITCHES) out[s.key] = c.layout[s.key] ? '1' : '0';
  out['reversals'] = c.reversals;
  if (c.period === 'range') {
    if (c.from) out['start_date'] = c.from;
    if (c.to) out['end_date'] = c.to;
  } else if (o.resetAllowed) {
    out['scope'] = c.period === 'reset' ? 'reset' : 'lifetime';
  }
  if (c.combined) out['include_linked'] = '1';
  return out;
}

/** A range whose start is after its end blocks the actions. */
export function rangeInvalid(c: ExportChoice): boolean {
  return c.period === 'range' && !!c.from && !!c.to && c.from > c.to;
}

/**
 * A file name that stays one file in the downloads folder: separators, ".."
 * and characters a file system refuses are dropped from the party's name.
 */
export function statementFileName(base: string, format: 'pdf' | 'excel', combined = false): string {
  const named = combined && base.startsWith('كشف_حساب_مورد_') ? 'كشف_حساب_موحد_' + base.slice('كشف_حساب_مورد_'.length) : base;
  const safe = named.replace(/[\\/:*?"<>|\u0000-\u001f]+/g, '_').replace(/\.{2,}/g, '_').replace(/\s+/g, '_').replace(/_{2,}/g, '_').replace(/^[._]+|[._]+$/g, '') || 'كشف_حساب';
  return `${safe}.${format === 'pdf' ? 'pdf' : 'xlsx'}`;
}

/** The first and last day of the quick periods, from the shop's today (YYYY-MM-DD). */
export function quickRange(which: 'month' | 'last-month' | 'year', today: string): { from: string; to: string } {
  const [y, m] = today.split('-').map(Number);
  const pad = (n: number) => String(n).padStart(2, '0');
  if (which === 'month') return { from: `${y}-${pad(m)}-01`, to: today };
  if (which === 'year') return { from: `${y}-01-01`, to: today };
  const py = m === 1 ? y - 1 : y;
  const pm = m === 1 ? 12 : m - 1;
  const last = new Date(Date.UTC(py, pm, 0)).getUTCDate();
  return { from: `${py}-${pad(pm)}-01`, to: `${py}-${pad(pm)}-${pad(last)}` };
}
