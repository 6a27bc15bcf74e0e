import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { moneyToText } from '../../core/money';
import { RetryUuid } from '../till/retry-uuid';
import { analyseDebt, debtStatusText } from './client-debt';
import { MatchableClient, balanceBadge, clientScore, looksLikePhone, matchClients, mergeClients } from './client-match';
import { SEARCH_DELAY_MS, ServerClientSearch } from './client-search';
import { quickPayLabel, quickPayProblem, quickPaySaved, remainingAfter } from './quick-pay';

const fmt2 = (t: number) => moneyToText(t, 2);
const fmt3 = (t: number) => moneyToText(t, 3);

describe('client search scores', () => {
  const c = (over: Partial<MatchableClient>): MatchableClient => ({ id: 1, name: 'زبون', ...over });
  it.each<[string, Partial<MatchableClient>, string, number]>([
    ['the name itself, folded', { name: 'أحمد الخليلي' }, 'احمد الخليلي', 1000],
    ['the start of the name', { name: 'أحمد الخليلي' }, 'احمد', 800],
    ['every word somewhere in the name', { name: 'محمد أحمد الرام' }, 'الرام محمد', 600],
    ['a word missing', { name: 'محمد أحمد الرام' }, 'الرام خليل', 0],
    ['the same phone once 970 and the zero are dropped', { phone: '970599123456' }, '0599123456', 950],
    ['part of the phone, spaces typed', { phone: '970599123456' }, '0599 123', 750],
    ['00972 and punctuation on the stored side', { phone: '+00972 (52) 111-2233' }, '052111', 750],
    ['a name query never matches a phone', { phone: '0599123456' }, 'ahmad', 0],
    ['"+" alone keeps no digit', { phone: '0599123456' }, '+', 0],
    ['zeros alone keep no digit', { phone: '0599123456' }, '00', 0],
    ['the client number', { client_number_display: '#12' }, '#12', 700],
    ['the notes by words', { notes: 'يسدّد أول الشهر' }, 'الشهر', 200],
    ['the best rule wins', { name: '0599', phone: '0599' }, '0599', 1000],
    ['an empty query scores nothing', {}, '  ', 0],
  ])('%s', (_what, over, query, score) => {
    expect(clientScore(c(over), query)).toBe(score);
  });

  it('lists the phone match above a client whose notes mention the digits, ties in list order', () => {
    const list: MatchableClient[] = [
      { id: 'notes', name: 'سامي', notes: 'رقمه القديم 0599 123' },
      { id: 'none', name: 'هدى', phone: '0568223344' },
      { id: 'phone', name: 'رامي', phone: '970599123456' },
      { id: 'phone2', name: 'عائشة', phone: '0599123000' },
    ];
    expect(matchClients(list, '0599 123').map((x) => x.id)).toEqual(['phone', 'phone2', 'notes']);
    expect(matchClients(list, '', 2).map((x) => x.id)).toEqual(['notes', 'none']);
  });

  it('merges the server results after the local list without repeating a client', () => {
    const merged = mergeClients([{ id: 1 }, { id: '2' }], [{ id: 2 }, { id: 3 }]);
    expect(merged.map((x) => String(x.id))).toEqual(['1', '2', '3']);
  });

  it.each([
    [5000, 'عليه 5.00'], [-12500, 'له 12.50'], [0, 'خالص'],
  ])('badge of %d', (balance, text) => {
    expect(balanceBadge(balance, fmt2)).toBe(text);
  });

  it.each([
    ['0599 123', true], ['+970 (59) 1', true], ['٠٥٩٩', true], ['059', false], ['أحمد 0599', false], ['abc', false],
  ])('"%s" looks like a phone: %s', (text, yes) => {
    expect(looksLikePhone(text)).toBe(yes);
  });
});

describe('debt analysis', () => {
  it.each([
    // limit, balance, total -> status, percentage, projected, remaining after, exceeded by
    ['cart 100 of 1,000 with 700 owed', 1_000_000, 700_000, 100_000, 'warning', 80, 800_000, 200_000, 0],
    ['cart 400: past the limit by 100', 1_000_000, 700_000, 400_000, 'exceeded', 100, 1_100_000, -100_000, 100_000],
    ['well within', 1_000_000, 100_000, 50_000, 'safe', 15, 150_000, 850_000, 0],
    ['a credit balance: 0 %', 1_000_000, -300_000, 100_000, 'safe', 0, -200_000, 1_200_000, 0],
    ['exactly at the limit is not past it', 500_000, 400_000, 100_000, 'warning', 100, 500_000, 0, 0],
    ['three decimals kept', 1_000_000, 700_125, 100_000, 'warning', 80, 800_125, 199_875, 0],
  ])('%s', (_what, limit, balance, total, status, pct, projected, after, over) => {
    const a = analyseDebt(balance, limit, total);
    expect([a.status, a.percentage, a.projected, a.remainingAfter, a.exceededBy]).toEqual([status, pct, projected, after, over]);
  });

  it('no limit is "none", whatever the debt', () => {
    expect(analyseDebt(9_000_000, 0, 1_000).status).toBe('none');
    expect(analyseDebt(9_000_000, -5_000, 1_000).status).toBe('none');
  });

  it('words the status with its percentage', () => {
    expect(debtStatusText(analyseDebt(700_000, 1_000_000, 100_000))).toBe('اقتراب من السقف (80%)');
    expect(debtStatusText(analyseDebt(100_000, 1_000_000, 0))).toBe('ضمن السقف (10%)');
    expect(debtStatusText(analyseDebt(700_000, 1_000_000, 400_000))).toBe('تجاوز السقف!');
  });
});

describe('quick debt payment', () => {
  it.each<[string, number, number, number, string | null]>([
    ['50 plus 10 on 55: names the 5 left', 55_000, 50_000, 10_000, 'الخصم أكبر من المتبقّي من الدين (5.00).'],
    ['a negative amount', 55_000, -1_000, 0, 'لا يُقبل مبلغٌ أو خصمٌ بالسالب.'],
    ['a negative discount', 55_000, 10_000, -1_000, 'لا يُقبل مبلغٌ أو خصمٌ بالسالب.'],
    ['nothing at all', 55_000, 0, 0, 'أدخل المبلغ المقبوض أو الخصم.'],
    ['50 plus 5 on 55', 55_000, 50_000, 5_000, null],
    ['more than the debt is a payment on account', 55_000, 80_000, 0, null],
    ['a discount past an overpaid debt', 55_000, 80_000, 1_000, 'الخصم أكبر من المتبقّي من الدين (0.00).'],
  ])('%s', (_what, debt, amount, discount, problem) => {
    expect(quickPayProblem(debt, amount, discount, fmt2)).toBe(problem);
  });

  it('texts at the document decimals', () => {
    expect(quickPayLabel(50_000, 0, fmt2)).toBe('تأكيد قبض وسداد 50.00');
    expect(quickPayLabel(10_125, 1_000, fmt3)).toBe('تأكيد قبض وسداد 10.125 + خصم 1.000');
    expect(quickPaySaved(10_125, 0, fmt3)).toBe('تم تسجيل سداد دفعة بقيمة 10.125 بنجاح');
    expect(quickPaySaved(50_000, 5_000, fmt2)).toBe('تم تسجيل سداد دفعة بقيمة 50.00 + خصم 5.00 بنجاح');
    expect(remainingAfter(55_000, 60_000, 0)).toBe(0);
  });

  it('a retried request keeps its uuid until it succeeds; a changed one gets another', () => {
    let n = 0;
    const retry = new RetryUuid(() => `u${++n}`);
    expect([retry.for('a'), retry.for('a'), retry.for('b'), retry.for('a')]).toEqual(['u1', 'u1', 'u2', 'u3']);
    retry.done();
    expect(retry.for('a')).toBe('u4');
  });
});

describe('the server half of the client search', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setup() {
    const asked: string[] = [];
    const pending = new Map<string, (rows: string[]) => void>();
    const answers: string[][] = [];
    const search = new ServerClientSearch<string>(
      (text) => { asked.push(text); return new Promise((resolve) => pending.set(text, resolve)); },
      (rows) => answers.push(rows),
    );
    return { asked, pending, answers, search };
  }

  it('asks 250 ms after the last key, only for two characters or more, and never twice for one text', async () => {
    const s = setup();
    s.search.typed('a');
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(s.asked).toEqual([]);
    expect(s.answers).toEqual([[]]);
    s.search.typed('ah');
    await vi.advanceTimersByTimeAsync(100);
    s.search.typed('ahm ');
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS - 1);
    expect(s.asked).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.asked).toEqual(['ahm']);
    s.search.typed(' ahm');
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(s.asked).toEqual(['ahm']);
  });

  it('drops an answer for a text no longer in the box', async () => {
    const s = setup();
    s.search.typed('سا');
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    s.search.typed('سار');
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    s.pending.get('سار')!(['new']);
    s.pending.get('سا')!(['old']);
    await vi.advanceTimersByTimeAsync(0);
    expect(s.answers).toEqual([['new']]);
  });

  it('a failed request is no results', async () => {
    const answers: string[][] = [];
    const search = new ServerClientSearch<string>(() => Promise.reject(new Error('offline')), (rows) => answers.push(rows));
    search.typed('سارة');
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(answers).toEqual([[]]);
  });
});
