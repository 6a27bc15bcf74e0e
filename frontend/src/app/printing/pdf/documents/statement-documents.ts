import { DocDefinition } from '../pdf-engine';
import { a4Document, itemTable, totalsBlock } from './a4-page';
import { DocRecord, DocumentContext, dateOnly, list, money, text } from './document-context';

/**
 * A party's statement on A4: who, since when, one row per movement (debit,
 * credit, the balance after it) and the balance now. The rows come shaped
 * by the screen that prints them, oldest first.
 */
export function partyStatement(ctx: DocumentContext, st: DocRecord): DocDefinition {
  const cell = (v: unknown) => (v === null || v === undefined || v === '' ? '' : money(ctx, v));
  // Columns go left to right on the page, so the first to read (the date) comes last.
  const rows = list(st, 'rows').map((r) => [
    text(r, 'detail'), cell(r['balance']), cell(r['credit']), cell(r['debit']), text(r, 'label'), dateOnly(ctx, r['date']),
  ]);
  return a4Document(ctx, {
    title: text(st, 'title') || 'كشف حساب',
    meta: [
      ['الاسم', text(st, 'name')],
      ['الهاتف', text(st, 'phone')],
      ['الفترة', text(st, 'since') ? 'منذ ' + dateOnly(ctx, st['since']) : 'كامل السجل'],
    ],
    body: [
      itemTable(ctx, ['*', 66, 62, 62, 70, 62], ['البيان', 'الرصيد', 'دائن (-)', 'مدين (+)', 'النوع', 'التاريخ'], rows.length ? rows : [['', '', '', '', 'لا حركات', '']]),
      totalsBlock([{ label: 'الرصيد الحالي', value: money(ctx, st['balance']), final: true }]),
    ],
  });
}
