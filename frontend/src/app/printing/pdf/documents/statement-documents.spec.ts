import { describe, expect, it } from 'vitest';
import { fixedContext } from '../testing/fixtures';
import { partyStatement } from './statement-documents';

type Table = { table: { body: { text?: string }[][] | string[][] } };

describe('a party statement on A4', () => {
  const doc = partyStatement(fixedContext(), {
    title: 'كشف حساب زبون', name: 'خليل العطاري', phone: '0597001122', since: null, balance: '250.00',
    rows: [{ date: '2026-10-13', label: 'بيع آجل', debit: '320.00', credit: null, balance: '320.00', detail: 'INV-S-0001' }],
  });
  const table = findTable(doc);

  it('reads right to left: the date column last on the page, each money cell at the shop\'s decimals, empty where nothing moved', () => {
    expect(table).not.toBeNull();
    const [head, row] = table!.table.body as unknown[][];
    expect((head as { text: string }[]).map((h) => h.text)).toEqual(['البيان', 'الرصيد', 'دائن (-)', 'مدين (+)', 'النوع', 'التاريخ']);
    expect(row[0]).toBe('INV-S-0001');
    expect(row[2]).toBe('');
    expect(String(row[3])).toContain('320.00');
  });
});

function findTable(node: unknown): Table | null {
  if (!node || typeof node !== 'object') return null;
  if ('table' in (node as object) && JSON.stringify((node as Table).table.body[0]).includes('التاريخ')) return node as Table;
  for (const v of Object.values(node as object)) {
    const found = findTable(v);
    if (found) return found;
  }
  return null;
}
