import { Decimal, ZERO, compare, negate, toText, tryDecimal } from '../../core/money';
import { toWesternDigits } from '../../core/money/decimal-text';

/** One line of an imported bank statement: a withdrawal (debit) or a deposit (credit), both as positive texts. */
export interface StatementLine {
  id: string;
  date: string;
  description: string;
  debit: string;
  credit: string;
  is_matched: boolean;
  matched_with: string | null;
}

const CURRENCY_CODES = ['ILS', 'JOD', 'SAR', 'YER', 'AED', 'EGP', 'KWD', 'QAR', 'BHD', 'OMR', 'IQD', 'LBP', 'SYP', 'MAD', 'DZD', 'TND', 'LYD', 'SDG', 'MRU', 'SOS',
  'DJF', 'KMF', 'USD', 'EUR', 'GBP', 'TRY'];
const ARABIC_ABBREVIATIONS = ['ر.س', 'ر.ي', 'ر.ق', 'ر.ع', 'د.أ', 'د.إ', 'د.ك', 'د.ب', 'د.ع', 'د.م', 'د.ج', 'د.ت', 'د.ل', 'ج.م', 'ج.س', 'ل.ل', 'ل.س', 'أ.م', 'ش.ص',
  'ف.ج', 'ف.ق', 'ش.ج'];
const CODE_WORDS = new RegExp(`\\b(?:${CURRENCY_CODES.join('|')})\\b`, 'gi');
const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const ABBREVIATIONS = new RegExp(ARABIC_ABBREVIATIONS.map(escape).join('|'), 'g');
const NOISE = /[٬,\s₪$€£₺\u20C1]/g;

/**
 * An amount as a statement writes it: Arabic-Indic digits and "٫", currency
 * codes and signs, thousands separators; "(1,200.00)" or "1200-" negative.
 * Empty is zero; a text that is not a number answers null (the caller counts it).
 */
export function readStatementAmount(raw: string): Decimal | null {
  let t = toWesternDigits(raw ?? '').replace(/٫/g, '.').replace(CODE_WORDS, '').replace(ABBREVIATIONS, '').replace(NOISE, '');
  let negative = false;
  if (/^\(.*\)$/.test(t)) { negative = true; t = t.slice(1, -1); }
  if (t.endsWith('-')) { negative = true; t = t.slice(0, -1); }
  if (t === '') return ZERO;
  if (!/^[+-]?\d+(\.\d+)?$|^[+-]?\.\d+$/.test(t)) return null;
  const d = tryDecimal(t.replace(/^([+-]?)\./, '$10.'));
  if (!d) return null;
  return negative ? negate(d) : d;
}

/** The line's separator outside quotes: a tab, else ";", else "," (so "1,200.00" stays whole in a ";" file). */
function separatorOf(line: string): string {
  const bare = line.replace(/"[^"]*"/g, '');
  return bare.includes('\t') ? '\t' : bare.includes(';') ? ';' : ',';
}

/** The fields of one line: separated by a tab, ";" or ","; double quotes group a field, a doubled quote stands for one. */
export function splitStatementLine(line: string): string[] {
  const sep = separatorOf(line);
  const fields: string[] = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const ch = line[i];
    if (quoted) {
      if (ch === '"' && line[i + 1] === '"') { field += '"'; i++; }
      else if (ch === '"') quoted = false;
      else field += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === sep) { fields.push(field.trim()); field = ''; }
    else field += ch;
  }
  fields.push(field.trim());
  return fields;
}

export interface StatementImport {
  lines: StatementLine[];
  /** Lines whose amount could not be read: told, not dropped as zero. */
  unreadable: number;
  message: string;
}

const abs = (d: Decimal) => (compare(d, ZERO) < 0 ? negate(d) : d);

/**
 * A statement file read as text: the header line skipped; four fields or
 * more are date, description, withdrawal, deposit; three are date,
 * description and a signed amount. Lines with both amounts zero are dropped.
 */
export function importStatement(text: string): StatementImport {
  const rows = text.replace(/^\uFEFF/, '').split(/\r?\n/).map((l) => l.trim()).filter((l) => l !== '').slice(1);
  const lines: StatementLine[] = [];
  let unreadable = 0;
  rows.forEach((row, index) => {
    const f = splitStatementLine(row);
    if (f.length < 3) return;
    let debit: Decimal | null;
    let credit: Decimal | null;
    if (f.length >= 4) {
      const w = readStatementAmount(f[2]);
      const d = readStatementAmount(f[3]);
      if (!w || !d) { unreadable++; return; }
      [debit, credit] = [abs(w), abs(d)];
    } else {
      const a = readStatementAmount(f[2]);
      if (!a) { unreadable++; return; }
      [debit, credit] = compare(a, ZERO) < 0 ? [negate(a), ZERO] : [ZERO, a];
    }
    if (compare(debit, ZERO) === 0 && compare(credit, ZERO) === 0) return;
    lines.push({ id: `csv-${index + 2}`, date: f[0], description: f[1] || 'حركة كشف حساب', debit: toText(debit, 2), credit: toText(credit, 2), is_matched: false, matched_with: null });
  });
  const skipped = unreadable ? ` — ${unreadable} سطر تعذّرت قراءة مبلغه` : '';
  const message = lines.length ? `استُورد ${lines.length} حركة من كشف البنك${skipped}` : `تعذّر قراءة حركات من الملف — راجع ترتيب الأعمدة${skipped}`;
  return { lines, unreadable, message };
}
