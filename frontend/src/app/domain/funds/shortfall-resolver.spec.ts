import { TestBed } from '@angular/core/testing';
import { describe, expect, it, vi } from 'vitest';
import { ConfirmChoice, ConfirmService } from '../../core/notices/confirm.service';
import { FundService } from './fund.service';
import { EDIT_FAILED_TEXT, FundShortfallResolver, NO_FUND_TEXT, NO_RIGHT_TEXT, SaveAttempt, isShortfall, shortfallMessage } from './shortfall-resolver';

const SHORT = { status: 400, error: { fund: ['رصيد الصندوق «الصندوق الرئيسي» غير كافٍ: المتاح 10.00 والمطلوب 50.00.'] } };

function setup(choices: ConfirmChoice[], updateFund: () => Promise<unknown> = async () => ({})) {
  const ask = vi.fn(async () => ({ choice: choices.shift() ?? 'cancel', input: '' }));
  const update = vi.fn(updateFund);
  TestBed.configureTestingModule({ providers: [{ provide: ConfirmService, useValue: { ask } }, { provide: FundService, useValue: { updateFund: update } }] });
  return { resolver: TestBed.inject(FundShortfallResolver), ask, update };
}

/** A save refused for the fund until the fund allows negatives or the save carries the feed. */
function refusingSave() {
  const attempts: SaveAttempt[] = [];
  let allowed = false;
  const save = vi.fn(async (a: SaveAttempt) => {
    attempts.push(a);
    if (!allowed && !a.autoFeed) throw SHORT;
    return { id: attempts.length };
  });
  return { attempts, save, allow: () => { allowed = true; } };
}

describe('fund shortfall resolver', () => {
  it('reads the shortfall only from the fund message', () => {
    expect(isShortfall(SHORT)).toBe(true);
    expect(isShortfall({ status: 400, error: { amount: ['غير كافٍ'] } })).toBe(false);
    expect(isShortfall(new Error('x'))).toBe(false);
    expect(shortfallMessage(null)).toContain('رصيد الصندوق لا يغطّي');
    expect(shortfallMessage('الخزنة')).toContain('رصيد «الخزنة» لا يغطّي');
  });

  it('allowing negatives changes the fund and repeats the save once, as a repeat', async () => {
    const s = refusingSave();
    const { resolver, update } = setup(['confirm'], async () => { s.allow(); return {}; });
    expect(await resolver.save(s.save, { id: 1, name: 'الصندوق الرئيسي' })).toEqual({ id: 2 });
    expect(update).toHaveBeenCalledWith('1', { allow_negative_balance: true }, undefined, true);
    expect(s.attempts).toEqual([{ autoFeed: false, repeat: false }, { autoFeed: false, repeat: true }]);
  });

  it('the feed repeats the save with auto_feed; cancelling either question ends the save without a repeat', async () => {
    const fed = refusingSave();
    expect(await setup(['extra', 'confirm']).resolver.save(fed.save, { id: 1 })).toEqual({ id: 2 });
    expect(fed.attempts[1]).toEqual({ autoFeed: true, repeat: true });
    for (const choices of [['cancel'], ['extra', 'cancel']] as ConfirmChoice[][]) {
      TestBed.resetTestingModule();
      const s = refusingSave();
      expect(await setup(choices).resolver.save(s.save, { id: 1 })).toBeUndefined();
      expect(s.save).toHaveBeenCalledTimes(1);
    }
  });

  it.each<[string, { id: unknown } | null, () => Promise<unknown>, string]>([
    ['no fund known', null, async () => ({}), NO_FUND_TEXT],
    ['no right to edit funds', { id: 3 }, async () => { throw { status: 403 }; }, NO_RIGHT_TEXT],
    ['another failure', { id: 3 }, async () => { throw { status: 500 }; }, EDIT_FAILED_TEXT],
  ])('allowing negatives with %s stops with its text and no repeat', async (_, fund, updateFund, text) => {
    const s = refusingSave();
    const { resolver } = setup(['confirm'], updateFund);
    await expect(resolver.save(s.save, fund as never)).rejects.toThrow(text);
    expect(s.save).toHaveBeenCalledTimes(1);
  });

  it('passes other refusals through without asking', async () => {
    const { resolver, ask } = setup([]);
    const refusal = { status: 400, error: { amount: ['مطلوب'] } };
    await expect(resolver.save(async () => { throw refusal; }, { id: 1 })).rejects.toBe(refusal);
    expect(ask).not.toHaveBeenCalled();
  });
});
