import { Fund } from '../../domain/payment/pos-payment.service';

/** The key that picks a visible bank fund in the bank dialog: four keys of the keypad, then the position. */
export function bankFundKey(index: number): string {
  return ['/', '*', '-', '+'][index] ?? String(index + 1);
}

/** The fund a key picks among the visible bank funds, or null. */
export function fundForKey(key: string, funds: readonly Fund[]): Fund | null {
  for (let i = 0; i < funds.length; i++) if (bankFundKey(i) === key) return funds[i];
  return null;
}

/** A fund swapped with its neighbour (`step` -1 forward, 1 back); the list unchanged at the ends. */
export function swapNeighbour<T>(list: readonly T[], index: number, step: -1 | 1): T[] {
  const other = index + step;
  if (index < 0 || index >= list.length || other < 0 || other >= list.length) return [...list];
  const next = [...list];
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

/** What the cashier's order keeps: the bank group, then the cash group. */
export function savedFundOrder(bank: readonly Fund[], cash: readonly Fund[]): (string | number)[] {
  return [...bank, ...cash].map((f) => f.id);
}
