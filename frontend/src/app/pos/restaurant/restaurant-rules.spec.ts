import { describe, expect, it } from 'vitest';
import { MoneyDecimals } from '../../core/money';
import {
  billPolicyProblem, billPurchaser, billTotals, groupsFor, isLate, isLoopbackOrigin, isMine, isSittingLong, prepTimeText, serverError, sittingText, tableMenuLink,
  tillChoiceError, tillToggle, waiterChoiceError,
} from './restaurant-rules';
import { ModifierGroup } from './restaurant-types';
import { BillMethod, billMethodOfAction } from './bill-payment';

const group = (id: number, name: string, extra: Partial<ModifierGroup>, options: number[]): ModifierGroup => ({
  id, name, min_select: 0, max_select: 1, is_required: false, categories: [], products: [], sort_order: 0,
  modifiers: options.map((o) => ({ id: o, group: id, name: `خيار ${o}`, price_delta: '0.00', is_default: false })), ...extra,
});
const sugar = group(1, 'السكر', { is_required: true, min_select: 0, categories: [11] }, [1, 2, 3]);
const extras = group(2, 'إضافات', { max_select: 2, products: [7] }, [4, 5, 6]);
const sauces = group(3, 'الصلصة', { min_select: 2, max_select: 0 }, [8, 9]);

describe('the bill at the shop decimals', () => {
  it.each<[MoneyDecimals, { subtotal: string; service_charge_amount: string; discount_amount: string }, [number, number, number]]>([
    // 0.1 + 0.2 adds up exactly, where floats make 0.30000000000000004.
    [2, { subtotal: '0.10', service_charge_amount: '0.20', discount_amount: '0' }, [300, 0, 300]],
    // A JOD shop keeps its third decimal: 10.125 + 1.013 = 11.138.
    [3, { subtotal: '10.125', service_charge_amount: '1.013', discount_amount: '0.008' }, [11138, 8, 11130]],
    // A whole-unit shop rounds the service: 45 + 4.5 → 50.
    [0, { subtotal: '45', service_charge_amount: '4.5', discount_amount: '0' }, [50000, 0, 50000]],
    // A discount above the gross total is cut to it, never a negative bill.
    [2, { subtotal: '20.00', service_charge_amount: '2.00', discount_amount: '30.00' }, [22000, 22000, 0]],
  ])('at %i decimals', (decimals, order, [gross, discount, net]) => {
    const t = billTotals(order, decimals);
    expect([t.gross, t.discount, t.net]).toEqual([gross, discount, net]);
  });
});

describe('the options of a dish', () => {
  it('applies the groups naming the product or its category', () => {
    expect(groupsFor([sugar, extras, sauces], { id: 7, category: 11 }).map((g) => g.id)).toEqual([1, 2]);
    expect(groupsFor([sugar, extras, sauces], { id: 8, category: '11' }).map((g) => g.id)).toEqual([1]);
    expect(groupsFor([sugar, extras], { id: 9, category: null })).toEqual([]);
  });

  it.each<[string, ModifierGroup[], number[], string | null]>([
    ['a required group with minimum 0 still needs one', [sugar], [], 'يرجى اختيار 1 على الأقل من «السكر»'],
    ['one choice passes', [sugar], [2], null],
    ['above the maximum', [extras], [4, 5, 6], 'الحد الأقصى للخيارات في «إضافات» هو 2'],
    ['a minimum of two', [sauces], [8], 'يرجى اختيار 2 على الأقل من «الصلصة»'],
    ['no maximum set', [sauces], [8, 9], null],
  ])('waiter screen: %s', (_, groups, chosen, error) => {
    expect(waiterChoiceError(groups, chosen)).toBe(error);
  });

  it('till: a group of one option is a radio choice, a larger one refuses past its maximum', () => {
    expect(tillToggle(sugar, [1, 4], 3)).toEqual({ chosen: [4, 3], error: null });
    expect(tillToggle(sugar, [3], 3)).toEqual({ chosen: [], error: null });
    expect(tillToggle(extras, [4, 5], 6)).toEqual({ chosen: [4, 5], error: '«إضافات»: الحد الأقصى 2 اختيارات' });
    expect(tillToggle(extras, [4], 6).chosen).toEqual([4, 6]);
    expect(tillChoiceError([sugar, extras, sauces], [8])).toBe('اختر من: السكر، الصلصة');
    expect(tillChoiceError([sugar], [1])).toBeNull();
  });
});

describe('kitchen and floor clocks', () => {
  const now = Date.parse('2026-03-01T12:00:00Z');
  const ago = (min: number) => new Date(now - min * 60_000).toISOString();
  it.each<[string, string, number | undefined, boolean]>([
    ['new', ago(15), undefined, true],
    ['preparing', ago(14.9), 15, false],
    ['ready', ago(60), 15, false],
    ['new', ago(5), 5, true],
  ])('a %s ticket sent %s is late: %s', (status, sentAt, after, late) => {
    expect(isLate({ status: status as 'new', sent_at: sentAt }, now, after)).toBe(late);
  });

  it('writes the sitting time and marks 75 minutes as long', () => {
    expect(sittingText(ago(42), now)).toBe('42 د');
    expect(sittingText(ago(125), now)).toBe('2 س 5 د');
    expect(sittingText(new Date(now + 60_000).toISOString(), now)).toBe('0 د');
    expect(isSittingLong(ago(75), now)).toBe(false);
    expect(isSittingLong(ago(76), now)).toBe(true);
    expect(prepTimeText(754)).toBe('12 د 34 ث');
    expect(prepTimeText(42)).toBe('42 ث');
  });
});

describe('who works on an order, and where guests reach the shop', () => {
  it('is mine for its waiter or one who may transfer tables', () => {
    expect(isMine({ waiter: 3 }, '3', false)).toBe(true);
    expect(isMine({ waiter: 3 }, 1, false)).toBe(false);
    expect(isMine({ waiter: 3 }, 1, true)).toBe(true);
  });

  it('links a table under the shop\'s origin and flags one only this machine reaches', () => {
    expect(tableMenuLink('http://shop.example:8000/', 'a b')).toBe('http://shop.example:8000/menu/a%20b');
    expect(['http://127.0.0.1:8000', 'http://localhost', 'http://[::1]:3000', 'http://192.168.1.5'].map(isLoopbackOrigin)).toEqual([true, true, true, false]);
  });

  it('reads the server\'s error, detail or first field message', () => {
    expect(serverError({ error: { error: 'الطاولة محجوزة' } }, 'x')).toBe('الطاولة محجوزة');
    expect(serverError({ error: { detail: 'ممنوع' } }, 'x')).toBe('ممنوع');
    expect(serverError({ error: { label: ['مكرّر'] } }, 'x')).toBe('مكرّر');
    expect(serverError({ error: '<html>' }, 'تعذّر')).toBe('تعذّر');
  });
});

describe('the bill with a client', () => {
  const policy = (requireInvoiceRecipient: boolean, requireInvoiceNotes: boolean) => ({ requireInvoiceRecipient, requireInvoiceNotes });
  it.each<[boolean, string, string, ReturnType<typeof policy>, string | null]>([
    [false, '', '', policy(true, true), null],
    [true, '', '', policy(false, false), null],
    [true, '  ', 'x', policy(true, false), 'اسم المستلم إلزامي للفاتورة على الحساب بحسب سياسة المتجر'],
    [true, 'أبو سامي', ' ', policy(true, true), 'الملاحظات إلزامية للفاتورة على الحساب بحسب سياسة المتجر'],
    [true, 'أبو سامي', 'على الحساب', policy(true, true), null],
  ])('client %s, recipient %j, note %j', (hasClient, recipient, note, p, problem) => {
    expect(billPolicyProblem(hasClient, recipient, note, p)).toBe(problem);
  });

  it.each<[string, string | null, boolean, string]>([
    [' أبو سامي ', 'مطعم الزيتونة', true, 'أبو سامي'],
    ['', 'مطعم الزيتونة', false, 'مطعم الزيتونة'],
    // A required recipient is never filled in for the cashier.
    ['', 'مطعم الزيتونة', true, ''],
    ['', null, false, ''],
  ])('recipient %j with client %j (required %s)', (typed, client, required, purchaser) => {
    expect(billPurchaser(typed, client, required)).toBe(purchaser);
  });

  it.each<[string, BillMethod | null]>([
    ['pay.cash', 'cash'], ['pay.cash_print', 'cash'], ['pay.credit', 'credit'], ['pay.clearing', 'clearing'], ['pay.mixed', 'mixed'],
    ['pay.insurance', null], ['pay.focus_tendered', null], ['invoice.hold', null],
  ])('the key action %s settles by %s', (action, method) => {
    expect(billMethodOfAction(action)).toBe(method);
  });
});
