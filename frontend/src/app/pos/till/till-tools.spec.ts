import { describe, expect, it } from 'vitest';
import { isPureClearing } from './till-checkout.service';
import { cancelDoneText } from './till-last-sale';
import { paymentMethodEnabled } from './till-payment-types';
import { toolRefusal } from './till-tools';

describe('till tools and payment buttons', () => {
  it.each<[Parameters<typeof toolRefusal>[0], string[], string | null]>([
    ['cancelLast', ['sales.cancel'], null],
    ['cancelLast', ['sales.view'], 'ليس لديك صلاحية إلغاء الفاتورة'],
    ['return', ['sales.create'], null],
    ['cashMovement', ['can_manage_funds'], null],
    ['reprintLast', [], 'ليس لديك صلاحية إعادة طباعة الفاتورة'],
    ['backHome', ['sales.create'], 'حسابك مخصص لنقاط البيع فقط'],
  ])('%s with %j', (tool, held, refusal) => expect(toolRefusal(tool, (p) => held.includes(p))).toBe(refusal));

  it.each<[Parameters<typeof paymentMethodEnabled>[0], string[], boolean]>([
    ['bank_transfer', ['bank'], true], ['bank_transfer', ['cash'], false],
    ['cash_bank_return', ['cash', 'bank_transfer'], true], ['cash_bank_return', ['cash'], false], ['cash_bank_return', ['bank'], false],
    ['clearing', ['cash'], false], ['mixed', [], true],
  ])('%s with %j: %s', (type, methods, on) => expect(paymentMethodEnabled(type, (m) => methods.includes(m))).toBe(on));

  it.each([
    ['clearing', [], true], ['cash', [{ method: 'clearing', amount: '10.00', fund: null }], true],
    ['clearing', [{ method: 'clearing', amount: '7.00', fund: null }, { method: 'credit', amount: '3.00', fund: null }], false],
    ['mixed', [{ method: 'clearing', amount: '10.00', fund: null }, { method: 'cash', amount: '0.00', fund: 1 }], true],
  ])('%s with %j is pure clearing: %s', (type, lines, pure) => expect(isPureClearing(type, lines)).toBe(pure));

  it.each([
    [{ folded_locally: true, is_offline: true }, 'تم إلغاء الفاتورة المحلية وعكس أثرها فوراً'],
    [{ is_offline: true }, 'تم حفظ إلغاء الفاتورة رقم INV-2026-00007 محلياً بانتظار المزامنة'],
    [{ id: 7 }, 'تم إلغاء الفاتورة رقم INV-2026-00007 بنجاح'],
  ])('cancel %j reads %s', (reply, text) => expect(cancelDoneText(reply, 'INV-2026-00007')).toBe(text));
});
