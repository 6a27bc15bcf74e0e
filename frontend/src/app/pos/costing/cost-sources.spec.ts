import { describe, expect, it } from 'vitest';
import { correctableLots, lotLabel, revalueDoneText, revalueErrorText } from './cost-sources';

const money = (x: number) => x.toFixed(2);

describe('the cost sources', () => {
  it.each([
    [{ id: 1, movement_type_label: 'جرد افتتاحي', source_number: 'ST-0001', date: '2026-01-03', quantity: '6', unit_cost: '7.5', is_opening_stocktake: true }, 'جرد افتتاحي ST-0001 · 03/01 ✎'],
    [{ id: 2, source_label: 'فاتورة شراء', date: '2026-02-11T10:00:00Z', quantity: '1', unit_cost: '8' }, 'فاتورة شراء · 11/02'],
    [{ id: 3, quantity: '1', unit_cost: '8', date: 'غير معروف' }, 'حركة'],
  ])('labels %j as %s', (lot, label) => expect(lotLabel(lot)).toBe(label));

  it('offers the opening lots from the dearest down', () => {
    const lots = [
      { id: 1, quantity: '1', unit_cost: '5', is_opening_stocktake: true }, { id: 2, quantity: '1', unit_cost: '9' },
      { id: 3, quantity: '1', unit_cost: '7.5', is_opening_stocktake: true },
    ];
    expect(correctableLots(lots).map((l) => l.id)).toEqual([3, 1]);
  });

  it.each([
    [0, 'صُحّحت تكلفة 6 من 7.50 إلى 7.00، وأُعيد بناء شرائح الصنف وقيده.'],
    [2, 'صُحّحت تكلفة 6 من 7.50 إلى 7.00، وأُعيد بناء شرائح الصنف وقيده. وما بيع منها قبل التصحيح: رُدّ 2.00 من تكلفة المبيعات بقيدٍ بتاريخ اليوم.'],
    [-1.5, 'صُحّحت تكلفة 6 من 7.50 إلى 7.00، وأُعيد بناء شرائح الصنف وقيده. وما بيع منها قبل التصحيح: أُضيف 1.50 إلى تكلفة المبيعات بقيدٍ بتاريخ اليوم.'],
  ])('a correction of %s reads', (c, text) => expect(revalueDoneText('6', '7.50', '7.00', c, money)).toBe(text));

  it.each<[unknown, string]>([
    [{ error: { error: 'تُصحَّح تكلفة الجرد الافتتاحي وحده.' } }, 'تُصحَّح تكلفة الجرد الافتتاحي وحده.'],
    [{ error: { unit_cost: ['أدخل تكلفة صحيحة'] } }, 'أدخل تكلفة صحيحة'],
    [{ status: 500 }, 'تعذّر تصحيح التكلفة.'],
  ])('a refusal %j reads %s', (e, text) => expect(revalueErrorText(e)).toBe(text));
});
