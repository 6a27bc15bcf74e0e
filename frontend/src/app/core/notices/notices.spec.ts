import { TestBed } from '@angular/core/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmService, countedChars } from './confirm.service';
import { NoticeService } from './notice.service';
import { looksLikeMoney, markMoney } from './privacy-mask-scan';

describe('notices', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('lasts by type, pauses on hover with at least a second left, and resumes', () => {
    const n = TestBed.inject(NoticeService);
    n.success('تم');
    const id = n.warning('انتبه');
    vi.advanceTimersByTime(4_000);
    expect(n.notices().map((x) => x.title)).toEqual(['انتبه']);
    vi.advanceTimersByTime(1_200);
    n.pause(id);
    vi.advanceTimersByTime(60_000);
    expect(n.notices()).toHaveLength(1);
    n.resume(id);
    vi.advanceTimersByTime(999);
    expect(n.notices()).toHaveLength(1);
    vi.advanceTimersByTime(2);
    expect(n.notices()).toHaveLength(0);
  });

  it('lets an error right after an HTTP error notice replace it instead of stacking', () => {
    const n = TestBed.inject(NoticeService);
    n.httpError('تعذّر الاتصال', 'الخادم لا يستجيب');
    vi.advanceTimersByTime(1_000);
    n.error('فشل حفظ الإعدادات', 'فشل');
    expect(n.notices()).toHaveLength(1);
    expect(n.notices()[0]).toMatchObject({ title: 'فشل حفظ الإعدادات', detail: null });
    vi.advanceTimersByTime(2_000);
    n.error('خطأ آخر');
    expect(n.notices()).toHaveLength(2);
  });

  it('lets a notice of a topic replace the one on screen, the others keeping their own time', () => {
    const n = TestBed.inject(NoticeService);
    n.info('حُفظ');
    n.show('success', 'تم مسح: شاي', null, 4_000, { topic: 'scan' });
    vi.advanceTimersByTime(3_000);
    n.show('success', 'تم مسح: أرز', null, 4_000, { topic: 'scan' });
    n.show('success', 'تم مسح: ماء', null, 4_000, { topic: 'scan' });
    expect(n.notices().map((x) => x.title)).toEqual(['حُفظ', 'تم مسح: ماء']);
    // The newest scan keeps its whole time; the replaced ones leave no timer behind.
    vi.advanceTimersByTime(3_999);
    expect(n.notices().map((x) => x.title)).toEqual(['تم مسح: ماء']);
    vi.advanceTimersByTime(1);
    expect(n.notices()).toHaveLength(0);
  });
});

describe('confirmations', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('locks a delete for 5 s: confirming does nothing until the countdown ends', async () => {
    const c = TestBed.inject(ConfirmService);
    const answer = c.askDelete({ deleting: 'الصنف' });
    expect(c.type()).toBe('error');
    expect(c.lockSeconds()).toBe(5);
    c.accept();
    expect(c.request()).not.toBeNull();
    vi.advanceTimersByTime(4_900);
    c.accept();
    expect(c.request()).not.toBeNull();
    vi.advanceTimersByTime(200);
    c.accept();
    expect(await answer).toBe(true);
  });

  it.each<[string, boolean]>([['حذف الملاحظة', true], ['إغلاق الوردية', false]])('%s locked: %s', (title, locked) => {
    const c = TestBed.inject(ConfirmService);
    void c.ask({ title });
    expect(c.isLocked()).toBe(locked);
    c.cancel();
  });

  it('refuses a blank or short input, counting letters only', async () => {
    const c = TestBed.inject(ConfirmService);
    const answer = c.ask({ title: 'سبب الإلغاء', inputRequired: true, inputMinChars: 3 });
    c.input.set('  ');
    c.accept();
    c.input.set('مُـــا');
    expect(countedChars('مُـــا')).toBe(2);
    c.accept();
    expect(c.request()).not.toBeNull();
    c.input.set(' خطأ ');
    c.accept();
    expect(await answer).toEqual({ choice: 'confirm', input: 'خطأ' });
  });

  it('answers "no" to a second question while one is open, and leaves the first open', async () => {
    const c = TestBed.inject(ConfirmService);
    const first = c.ask({ title: 'تأكيد فاتورة البيع' });
    expect(await c.ask({ title: 'إفراغ السلة' })).toEqual({ choice: 'cancel', input: '' });
    expect(c.request()?.title).toBe('تأكيد فاتورة البيع');
    c.accept();
    expect((await first).choice).toBe('confirm');
  });
});

describe('privacy mask', () => {
  it.each<[string, boolean]>([
    ['1,250.00', true], ['١٬٢٥٠٫٠٠', true], ['99.50', true], ['15 ₪', true], ['د.أ 3', true], ['12/03/2026', false], ['10:30', false],
    ['1.5', false], ['2.005', false], ['فاتورة 17', false],
  ])('%j looks like money: %s', (text, money) => {
    expect(looksLikeMoney(text)).toBe(money);
  });

  it('marks money cells but not dates, skipped parts or long texts', () => {
    document.body.innerHTML = `<table><tr><td id="a">1,250.00</td><td id="b">12/03/2026</td></tr></table>
      <div data-privacy-skip><span id="c">5.00 ₪</span></div><p id="d">${'نص '.repeat(60)} 10.00</p>`;
    markMoney(document.body);
    const marked = (id: string) => document.getElementById(id)!.classList.contains('pm-money');
    expect([marked('a'), marked('b'), marked('c'), marked('d')]).toEqual([true, false, false, false]);
  });

  it('reads an element\'s own text beside its children and keeps the classes it has', () => {
    document.body.innerHTML = `<div id="e" class="row">المجموع <span id="f" class="kit-amount">9.99</span></div><table><tr><td id="g">5.00 <b id="h">د</b><!-- 7.00 --></td></tr></table>
      <p id="i"><!-- 3.00 -->رقم 4</p><script>var x = '8.00';</script><section id="j">  </section>`;
    expect(markMoney(document.body)).toBe(2);
    const classes = (id: string) => document.getElementById(id)!.className;
    expect(['e', 'f', 'g', 'h', 'i', 'j'].map(classes)).toEqual(['row', 'kit-amount pm-money', 'pm-money', '', '', '']);
  });
});
