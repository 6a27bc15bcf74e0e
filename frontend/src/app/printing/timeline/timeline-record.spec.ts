import { describe, expect, it } from 'vitest';
import { chipKind, durationText, eventReference, isCompact, localPurchaseTimeline, localSaleTimeline, offeredFilters, shownDevice, summaryChips, TimelineEvent } from './timeline-record';

const event = (over: Partial<TimelineEvent>): TimelineEvent => ({ id: 'e', phase: 'post_approval', category: 'approval', event: 'approved', label: 'x', tone: 'brand', timestamp: null, ...over });

describe('durations', () => {
  it.each([
    [3700, 'ساعة واحدة ودقيقة'], [7320, 'ساعتان ودقيقتان'], [90000, 'يوم واحد وساعة'], [4, 'لحظي'], [45, 'أقل من دقيقة'],
    [60, 'دقيقة واحدة'], [600, '10 دقائق'], [660, '11 دقيقة'], [3600 * 5, '5 ساعات'], [86400 * 12, '12 يوماً'], [-1, '—'], [null, '—'], [NaN, '—'],
  ])('%s s', (s, text) => expect(durationText(s)).toBe(text));
});

describe('summary chips', () => {
  it.each([
    ['+شاي أخضر', 'added'], ['+2 صنف', 'added'], ['+5', 'info'], ['−سكر', 'removed'], ['- سكر', 'removed'], ['-3 صنف', 'removed'],
    ['السعر 5 ← 6', 'changed'], ['الكمية من 2 إلى 3', 'changed'], ['تعديل الدفع', 'changed'], ['الإجمالي 20', 'info'],
  ])('%s is %s', (part, kind) => expect(chipKind(part)).toBe(kind));

  it('shows chips only when a part is marked', () => {
    expect(summaryChips('+شاي، الإجمالي 20')).toEqual([{ text: '+شاي', kind: 'added' }, { text: 'الإجمالي 20', kind: 'info' }]);
    expect(summaryChips('الإجمالي 20 · نقدي')).toBeNull();
  });
});

describe('event display rules', () => {
  it.each([
    ['web-' + 'a1b2c3d4e5f6a7b8c9d0e1', null], ['كاشير الفرع الرئيسي', 'كاشير الفرع الرئيسي'], ['1f0e4c9a-3b1d-4c7e-9a2b-0c1d2e3f4a5b', null],
    ['ios_ABCDEFGHIJKLMNOPQRSTUV', null], ['  ', null], ['POS-2', 'POS-2'],
  ])('device %s', (device, shown) => expect(shownDevice(device)).toBe(shown));

  it.each([
    ['an opening without detail', event({ event: 'opened', summary: 'بداية تجهيز الفاتورة في نقطة البيع' }), true],
    ['an opening with a note', event({ event: 'opened', note: 'ملاحظة' }), false],
    ['an opening with an amount change', event({ event: 'taken_over', amount_delta: '-2.00' }), false],
    ['an approval', event({ event: 'approved' }), false],
  ])('%s is compact: %s', (_n, e, compact) => expect(isCompact(e)).toBe(compact));

  it('names the invoice beside an event only when its labels do not', () => {
    expect(eventReference(event({ invoice_serial: 'S-9' }), 'S-10')).toBe('S-9');
    expect(eventReference(event({ label: 'حُفظت الفاتورة S-10' }), 'S-10')).toBeNull();
    expect(eventReference(event({ version_label: 'النسخة S-10' }), 'S-10')).toBeNull();
  });

  it('offers "all" always and the others only when they match', () => {
    expect(offeredFilters([event({ category: 'print' }), event({ category: 'approval', phase: 'pre_approval' })]))
      .toEqual([{ key: 'all', label: 'الكل', count: 2 }, { key: 'pre_approval', label: 'قبل الاعتماد', count: 1 }, { key: 'prints', label: 'الطباعة والمبدئية', count: 1 }]);
  });
});

describe('local timelines', () => {
  it('a sale printed three times, edited from an earlier one', () => {
    const t = localSaleTimeline({ id: 'offline-4', local_receipt_number: 'L-4', opened_at: '2026-03-14T07:00:00Z', created_at: '2026-03-14T07:02:05Z',
      amount: '10.125', print_count: 3, edited_from: 2, source_draft_id: 8 }, (a) => a + ' ₪');
    expect(t.offline_fallback).toBe(true);
    expect(t.events.map((e) => e.label)).toEqual(['فُتحت من معلّقة/مؤقتة', 'حُفظت الفاتورة L-4', 'طُبعت (3 مرّة)']);
    expect(t.events[1].summary).toBe('القيمة: 10.13 ₪');
    expect(t.summary['duration_to_approve_seconds']).toBe(125);
    expect([t.summary['current_version'], t.summary['total_versions'], t.summary['post_approval_edits_count']]).toEqual([2, 2, 1]);
  });

  it('a cancelled purchase saved on the device', () => {
    const t = localPurchaseTimeline({ client_uuid: 'u-1', created_at: '2026-03-14T07:00:00Z', opened_at: '2026-03-14T06:59:59.6Z', amount: '5', is_cancelled: true, payments: [{}, {}] });
    expect(t.current_id).toBe('u-1');
    expect(t.events.map((e) => e.event)).toEqual(['opened', 'approved', 'cancelled']);
    expect(t.events[1].summary).toBe('فاتورة محفوظة محلياً (دون اتصال بالخادم)');
    expect(t.summary['duration_to_approve_seconds']).toBe(0);
    expect(t.summary['payments_count']).toBe(2);
  });
});
