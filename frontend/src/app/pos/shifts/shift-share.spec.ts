import { describe, expect, it } from 'vitest';
import { shiftShareCard } from './shift-share';
import { Shift } from '../../domain/shifts/shift-types';

describe('shift share card', () => {
  const format = (v: unknown) => `${v} ₪`;
  it.each<[Partial<Shift>, ReturnType<typeof shiftShareCard>]>([
    [{ id: 7, shift_number: 102, user_name: 'ليلى', counted_cash: '250.00', expected_cash: '260.00' },
      { entityType: 'shift', entityId: '7', title: 'وردية #102', subtitle: 'ليلى — المعدود: 250.00 ₪' }],
    [{ id: 8, shift_number: 103, warehouse_name: 'معرض الفرع', counted_cash: null, expected_cash: '90.00' },
      { entityType: 'shift', entityId: '8', title: 'وردية #103', subtitle: 'معرض الفرع — المتوقع: 90.00 ₪' }],
    [{ id: 'local-1', shift_number: 5, is_offline: true }, null],
  ])('%j', (shift, card) => {
    expect(shiftShareCard(shift as Shift, format)).toEqual(card);
  });
});
