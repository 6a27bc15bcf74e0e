import { Thousandths, toThousandthsOr } from '../../core/money';

/** A staff member as the till sells on their account. */
export interface StaffAccount {
  id: number | string;
  name: string;
  employee_code?: string;
  /** Null without a running contract. */
  salary: string | null;
  salary_period_label?: string;
  advances_outstanding?: string;
  client_debt?: string;
  /** The client account that carries the member's purchases, once opened. */
  client_id?: number | string | null;
}

/** What a credit of `credit` leaves of a staff member's salary. */
export interface StaffRoom {
  salary: Thousandths | null;
  owes: Thousandths;
  /** Null without a salary. */
  remainingAfter: Thousandths | null;
  exceeds: boolean;
}

/**
 * The room for a credit: what the member owes is the open advances plus the
 * account's debt (the selected client's balance when known, floored at 0,
 * else the server's figure); what remains is the salary less both.
 */
export function staffRoom(account: StaffAccount, credit: Thousandths, clientBalance?: string | number | null): StaffRoom {
  const known = clientBalance !== null && clientBalance !== undefined && clientBalance !== '';
  const debt = known ? Math.max(0, toThousandthsOr(clientBalance, 0)) : toThousandthsOr(account.client_debt ?? 0, 0);
  const owes = toThousandthsOr(account.advances_outstanding ?? 0, 0) + debt;
  const salary = account.salary === null || account.salary === undefined || account.salary === '' ? null : toThousandthsOr(account.salary, 0);
  if (salary === null) return { salary, owes, remainingAfter: null, exceeds: false };
  const remainingAfter = salary - owes - Math.max(0, credit);
  return { salary, owes, remainingAfter, exceeds: remainingAfter < 0 };
}

/** The question's message for a credit past the salary. */
export function staffExceedsMessage(name: string, room: StaffRoom, money: (t: Thousandths) => string): string {
  return `آجل هذه الفاتورة يتجاوز ما بقي من راتب ${name} بـ ${money(-(room.remainingAfter ?? 0))} (راتبه ${money(room.salary ?? 0)}، وعليه قبلها ${money(room.owes)}).`;
}

/** The picker's line for a member: salary and debt, or that no contract runs. */
export function staffPayLine(account: StaffAccount, room: StaffRoom, money: (t: Thousandths) => string): string {
  return room.salary === null ? ` لا عقد ساري · عليه ${money(room.owes)}` : ` راتبه ${money(room.salary)} (${account.salary_period_label ?? ''}) · عليه ${money(room.owes)}`;
}
