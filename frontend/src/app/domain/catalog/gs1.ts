/** What a GS1 code (a pharmacy pack, a dated item) carries. */
export interface Gs1Code {
  gtin: string;
  /** AI 17 as "YYYY-MM-DD" (day 00 is the month's last day); absent when missing or not a date. */
  expiry?: string;
  batch?: string;
  serial?: string;
}

const GROUP_SEPARATOR = '\u001d';
const FIXED: Record<string, number> = { '01': 14, '11': 6, '15': 6, '17': 6 };
const VARIABLE = new Set(['10', '21']);
const VARIABLE_MAX = 20;

/** Reads a GS1 code in either the bracketed or the run-together form; null unless it holds a 14-digit GTIN. */
export function parseGs1(input: string): Gs1Code | null {
  const code = input.trim();
  if (!(code.startsWith('(') || code.startsWith(']d2') || code.startsWith('01'))) return null;
  const fields = code.startsWith('(') ? bracketed(code) : runTogether(code.startsWith(']d2') ? code.slice(3) : code);
  const gtin = fields.get('01');
  if (!gtin || !/^[0-9]{14}$/.test(gtin)) return null;
  const out: Gs1Code = { gtin };
  const expiry = gs1Date(fields.get('17'));
  if (expiry) out.expiry = expiry;
  if (fields.get('10')) out.batch = fields.get('10');
  if (fields.get('21')) out.serial = fields.get('21');
  return out;
}

function bracketed(code: string): Map<string, string> {
  const fields = new Map<string, string>();
  const re = /\((\d{2,4})\)([^(]*)/g;
  for (const m of code.matchAll(re)) {
    const value = m[2].replace(GROUP_SEPARATOR, '').trim();
    if (fields.has(m[1])) continue;
    fields.set(m[1], VARIABLE.has(m[1]) ? value.slice(0, VARIABLE_MAX) : value);
  }
  return fields;
}

function runTogether(code: string): Map<string, string> {
  const fields = new Map<string, string>();
  let i = 0;
  while (i + 2 <= code.length) {
    const ai = code.slice(i, i + 2);
    i += 2;
    const width = FIXED[ai];
    if (width !== undefined) {
      const value = code.slice(i, i + width);
      if (value.length < width || !/^[0-9]+$/.test(value)) break;
      fields.set(ai, value);
      i += width;
    } else if (VARIABLE.has(ai)) {
      const end = code.indexOf(GROUP_SEPARATOR, i);
      const value = code.slice(i, end < 0 ? code.length : end);
      fields.set(ai, value.slice(0, VARIABLE_MAX));
      i = end < 0 ? code.length : end + 1;
    } else {
      break;
    }
  }
  return fields;
}

/** YYMMDD as "YYYY-MM-DD" (year 2000 + YY; day 00 = the month's last day); null when not a date. */
export function gs1Date(yymmdd: string | undefined): string | null {
  if (!yymmdd || !/^[0-9]{6}$/.test(yymmdd)) return null;
  const year = 2000 + Number(yymmdd.slice(0, 2));
  const month = Number(yymmdd.slice(2, 4));
  let day = Number(yymmdd.slice(4, 6));
  if (month < 1 || month > 12) return null;
  const last = new Date(Date.UTC(year, month, 0)).getUTCDate();
  if (day === 0) day = last;
  if (day > last) return null;
  return `${year}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}
