import { ShareCard } from '../../domain/chat/chat-types';
import { Shift } from '../../domain/shifts/shift-types';

/**
 * The card a shift is shared to the chat with: "وردية #N", the user (or the
 * warehouse) and the counted cash, else the expected cash. A shift known only
 * on this device has no card.
 */
export function shiftShareCard(shift: Shift, format: (amount: unknown) => string): ShareCard | null {
  if (shift.is_offline || shift.id === undefined || shift.id === null || String(shift.id).startsWith('local')) return null;
  const present = (v: unknown) => v !== null && v !== undefined && v !== '';
  const cash = present(shift.counted_cash) ? `المعدود: ${format(shift.counted_cash)}` : present(shift.expected_cash) ? `المتوقع: ${format(shift.expected_cash)}` : '';
  const who = shift.user_name || shift.warehouse_name || '';
  return {
    entityType: 'shift',
    entityId: String(shift.id),
    title: `وردية #${shift.shift_number ?? shift.id}`,
    subtitle: [who, cash].filter(Boolean).join(' — '),
  };
}
