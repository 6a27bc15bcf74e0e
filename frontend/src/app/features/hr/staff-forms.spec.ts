import { describe, expect, it } from 'vitest';
import { commissionBody } from './commission-rules';
import { ADVANCES_DRAWING, DrawingInput, FILE_DRAWING, drawingBody } from './drawing-rules';

const base: DrawingInput = { employee: '2', kind: 'drawing', reason: 'مشتريات', amount: '120', product: '', quantity: '1', unitPrice: '', warehouse: '1', date: '2026-01-05' };

describe('drawings', () => {
  it.each([
    ['a general drawing', {}, { employee: '2', kind: 'drawing', amount: '120.00', reason: 'مشتريات', date: '2026-01-05' }],
    ['goods from stock at a three-decimal price', { kind: 'stock', product: '7', quantity: '٢', unitPrice: '12.125' }, { employee: '2', kind: 'stock', product: '7', quantity: '2', unit_price: '12.125', warehouse: '1', date: '2026-01-05' }],
    ['without a usable date the server takes its day', { date: 'x' }, { employee: '2', kind: 'drawing', amount: '120.00', reason: 'مشتريات' }],
  ] as const)('%s', (_, change, body) => {
    expect(drawingBody({ ...base, ...change } as DrawingInput, ADVANCES_DRAWING, 'kind' in change ? 3 : 2)).toEqual({ body });
  });

  it.each([
    [{ employee: '' }, ADVANCES_DRAWING, 'اختر الموظف'],
    [{ reason: ' ' }, ADVANCES_DRAWING, 'اكتب البيان والمبلغ'],
    [{ amount: '0' }, ADVANCES_DRAWING, 'اكتب البيان والمبلغ'],
    [{ kind: 'stock', product: '', quantity: '1', unitPrice: '5' }, ADVANCES_DRAWING, 'اختر الصنف والكمية'],
    [{ kind: 'stock', product: '7', quantity: '0', unitPrice: '5' }, ADVANCES_DRAWING, 'اختر الصنف والكمية'],
    [{ kind: 'stock', product: '', quantity: '1', unitPrice: '5' }, FILE_DRAWING, 'اختر الصنف'],
  ] as const)('refuses %j before sending', (change, texts, error) => {
    expect(drawingBody({ ...base, ...change } as DrawingInput, texts, 2)).toEqual({ error });
  });
});

describe('commissions', () => {
  it.each([
    ['75,5', 'مبيعات', '2026-01-10', { body: { employee: 5, amount: '75.50', reason: 'مبيعات', earned_on: '2026-01-10' } }],
    ['0', 'مبيعات', '2026-01-10', { error: 'اكتب المبلغ رقماً أكبر من صفر' }],
    ['abc', 'مبيعات', '2026-01-10', { error: 'اكتب المبلغ رقماً أكبر من صفر' }],
    ['10', '  ', '2026-01-10', { error: 'اكتب سبب العمولة' }],
    ['10', 'مبيعات', '', { error: 'اختر تاريخ الاستحقاق' }],
  ])('%j %j %j', (amount, reason, day, expected) => {
    expect(commissionBody('5', amount, reason, day, 2)).toEqual(expected);
  });
});
