import { describe, expect, it } from 'vitest';
import { DEFAULT_HELD_POLICY } from '../../core/settings/held-policy';
import { Draft } from '../drafts/draft';
import { LocalHeldInvoice } from './held-invoice.service';
import { emptyText, filterViews, heldViews } from './held-rows';
import { HoldEvent, autoHoldDecision, holdOutcomeText, resumedServerText, unavailableText } from './hold-rules';

describe('automatic holds by the held policy', () => {
  const p = { ...DEFAULT_HELD_POLICY, auto_hold_min_lines: 3 };
  it.each<[string, Partial<typeof p>, HoldEvent, number, string]>([
    ['an empty cart', {}, 'leave', 0, 'skip'],
    ['fewer lines than the minimum, leaving', {}, 'leave', 2, 'confirm'],
    ['fewer lines than the minimum, switching', {}, 'switch', 2, 'skip'],
    ['fewer lines than the minimum, hidden', {}, 'background', 2, 'skip'],
    ['switch on', {}, 'switch', 3, 'hold'],
    ['switch off', { auto_hold_on_switch: false }, 'switch', 3, 'skip'],
    ['background off', { auto_hold_on_background: false }, 'background', 5, 'skip'],
    ['leave: hold', {}, 'leave', 3, 'hold'],
    ['leave: ask', { auto_hold_on_leave: 'ask' }, 'leave', 3, 'ask'],
    ['leave: off', { auto_hold_on_leave: 'off' }, 'leave', 3, 'confirm'],
  ])('%s', (_what, change, event, lines, decision) => {
    expect(autoHoldDecision({ ...p, ...change }, event, lines)).toBe(decision);
  });
});

describe('hold texts', () => {
  it.each([
    [false, false, undefined, 'عُلّقت الفاتورة على هذا الجهاز — تُشارَك حين يعود الاتصال'],
    [true, false, undefined, 'عُلّقت الفاتورة السابقة تلقائياً على هذا الجهاز — تُشارَك حين يعود الاتصال'],
    [false, true, '', 'عُلّقت الفاتورة — تظهر على كل الأجهزة'],
    [false, true, 'conflict', 'عُلّقت الفاتورة — عدّلها غيرك في الوقت نفسه، فتعديلك محفوظ داخلها ينتظر الحسم'],
    [true, true, 'merged', 'عُلّقت الفاتورة السابقة تلقائياً — ودُمج تعديلك مع تعديل زميلك'],
    [false, true, 'overwritten', 'عُلّقت الفاتورة — وتعديل زميلك قبلك محفوظ في تاريخها'],
    [false, true, 'branched', 'عُلّقت الفاتورة — نسخةً مربوطة بالأصل (عدّلها غيرك أو اعتُمدت)'],
  ] as const)('auto %s, saved %s, outcome %j', (auto, saved, outcome, text) => {
    expect(holdOutcomeText(auto, { saved, draft: outcome === undefined ? undefined : { outcome } })).toBe(text);
  });

  const now = Date.parse('2026-12-26T12:00:00Z');
  const draft = (over: Partial<Draft>): Draft => ({ id: 'd1', number: 7, kind: 'held', client: null, client_name: '', total: '1', payload: {} as never, head_rev: 1, ...over });
  it.each([
    [draft({ created_by: 2 }), 'فُتحت الفاتورة المعلّقة 7'],
    [draft({ kind: 'draft', created_by: 9, created_by_name: 'سامر' }), 'فُتحت الفاتورة المؤقتة 7 — حفظها سامر'],
    [draft({ created_by: 9, created_by_name: 'سامر', opened_by: 9, opened_by_name: 'سامر', opened_at: '2026-12-26T11:00:00Z' }), 'فُتحت الفاتورة المعلّقة 7 — علّقها سامر · انتبه: سامر فتحها أيضاً'],
    [draft({ opened_by: 9, opened_by_name: 'سامر', opened_at: '2026-12-26T09:59:00Z' }), 'فُتحت الفاتورة المعلّقة 7'],
    [draft({ opened_by: 2, opened_by_name: 'أنا', opened_at: '2026-12-26T11:59:00Z' }), 'فُتحت الفاتورة المعلّقة 7'],
  ])('resuming %#', (d, text) => {
    expect(resumedServerText(d, 2, now)).toBe(text);
  });

  it.each([
    [null, 'لم تعد هذه الفاتورة موجودة — حذفها أحد'],
    [draft({ is_deleted: true }), 'محذوفة — استرجعها من اللوحة أوّلاً'],
    [draft({ approved_at: 'x', approved_by_name: 'ليلى', approved_sale_serial: 'INV-9' }), 'اعتمدها ليلى — INV-9'],
    [draft({ approved_at: 'x' }), 'اعتمدها غيرك'],
    [draft({}), null],
  ])('unavailable %#', (d, text) => {
    expect(unavailableText(d)).toBe(text);
  });
});

describe('the held panel rows', () => {
  const local = (id: number, name: string, products: string[]): LocalHeldInvoice => ({
    id, kind: 'held', auto: false, client_id: 'cash', client_name: name, discount: 0, rounding_direction: null, additional_amount: null, direct_amount: null,
    payment_type: 'cash', fund_id: null, notes: '', recipient: '', total: '5.00', client_uuid: `u${id}`, created_at: 1, updated_at: 2,
    lines: products.map((p) => ({ product_id: 1, product_name: p, quantity: 1, price: '1.00', total: '1.00' })), server_id: id === 1 ? 's1' : null,
  });
  const server = (id: string, over: Partial<Draft>): Draft => ({
    id, number: id, kind: 'held', client: null, client_name: 'زبون', total: '9.00', head_rev: 1, created_by: 2, created_by_name: 'ليلى',
    payload: { ...local(9, 'زبون', ['زيت']), client_uuid: id }, ...over,
  });
  const rows = heldViews([local(1, 'أحمد', ['شاي', 'سكّر']), local(2, 'زبون نقدي', ['خبز'])], [
    server('s2', { kind: 'draft', created_by: 3, created_by_name: 'سامر', updated_by_name: 'منى' }),
    server('s3', { assigned_to: 2, has_conflict: true }),
  ], { me: 2, localOnScreen: 2, serverOnScreen: null, now: 0 });

  it('puts local rows first and marks the one on screen', () => {
    expect(rows.map((r) => [r.key, r.onScreen])).toEqual([['l1', false], ['l2', true], ['ss2', false], ['ss3', false]]);
  });

  it.each([
    ['all', '', ['l1', 'l2', 'ss2', 'ss3']],
    ['held', '', ['l1', 'l2', 'ss3']],
    ['draft', '', ['ss2']],
    ['mine', '', ['l1', 'l2', 'ss3']],
    ['attention', '', ['ss3']],
    ['all', 'سكر', ['l1']],
    ['all', 'منى', ['ss2']],
    ['all', 'احمد', ['l1']],
    ['all', 's3', ['ss3']],
    ['draft', 'شاي', []],
  ] as const)('filter %s with search %j', (filter, search, keys) => {
    expect(filterViews(rows, filter, search).map((r) => r.key)).toEqual(keys);
  });

  it.each([
    ['all', '', 'لا فواتير معلّقة'],
    ['draft', '', 'لا فواتير مؤقتة'],
    ['held', 'x', 'لا فواتير معلّقة مطابقة'],
  ] as const)('empty list under %s %j', (filter, search, text) => {
    expect(emptyText(filter, search)).toBe(text);
  });
});
