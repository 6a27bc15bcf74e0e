import { describe, expect, it } from 'vitest';
import { bankFundKey, fundForKey, savedFundOrder, swapNeighbour } from './fund-order';
import { Fund } from '../../domain/payment/pos-payment.service';

const fund = (id: number, fund_type = 'bank'): Fund => ({ id, name: `f${id}`, fund_type });

describe('the cashier\'s fund order', () => {
  it('keys the visible bank funds with the keypad\'s four keys, then by position', () => {
    expect([0, 1, 2, 3, 4, 5].map(bankFundKey)).toEqual(['/', '*', '-', '+', '5', '6']);
    const funds = [fund(7), fund(8), fund(9), fund(10), fund(11)];
    expect(fundForKey('*', funds)?.id).toBe(8);
    expect(fundForKey('5', funds)?.id).toBe(11);
    expect(fundForKey('+', funds.slice(0, 2))).toBeNull();
    expect(fundForKey('1', funds)).toBeNull();
  });

  it.each<[string, number, -1 | 1, number[]]>([
    ['forward', 1, -1, [2, 1, 3]],
    ['back', 1, 1, [1, 3, 2]],
    ['the first cannot go forward', 0, -1, [1, 2, 3]],
    ['the last cannot go back', 2, 1, [1, 2, 3]],
  ])('swaps neighbours: %s', (_what, index, step, order) => {
    expect(swapNeighbour([1, 2, 3], index, step)).toEqual(order);
  });

  it('saves the bank group before the cash group', () => {
    expect(savedFundOrder([fund(5), fund(4)], [fund(1, 'cash'), fund(2, 'cash')])).toEqual([5, 4, 1, 2]);
  });
});
