import { describe, expect, it } from 'vitest';
import { moneyToText, toThousandthsOr } from '../../core/money';
import { StaffAccount, staffExceedsMessage, staffPayLine, staffRoom } from './staff-accounts';

const khaled: StaffAccount = { id: 1, name: 'خالد العامل', salary: '1500.00', salary_period_label: 'شهري', advances_outstanding: '200.00', client_debt: '50.00', client_id: 9 };
const t = (x: string) => toThousandthsOr(x, 0);

describe('room on a staff member\'s salary', () => {
  it.each<[string, StaffAccount, string, string | null | undefined, [string, string | null, boolean]]>([
    ['the account\'s known balance counts', khaled, '1000.00', '300.00', ['500.00', '0.00', false]],
    ['one unit past the salary is too much', khaled, '1000.01', '300.00', ['500.00', '-0.01', true]],
    ['an unknown balance takes the server\'s debt', khaled, '1250.00', null, ['250.00', '0.00', false]],
    ['a balance in the member\'s favour owes nothing', khaled, '1300.01', '-80.00', ['200.00', '-0.01', true]],
    ['without a contract nothing is refused', { ...khaled, salary: null }, '99999.00', '0', ['200.00', null, false]],
    ['three decimals stay exact', { ...khaled, salary: '100.005', advances_outstanding: '0', client_debt: '0' }, '100.006', undefined, ['0.00', '-0.001', true]],
  ])('%s', (_name, account, credit, balance, [owes, left, exceeds]) => {
    const room = staffRoom(account, t(credit), balance);
    expect(room.owes).toBe(t(owes));
    expect(room.remainingAfter).toBe(left === null ? null : t(left));
    expect(room.exceeds).toBe(exceeds);
  });

  it('words the question and the picker\'s line', () => {
    const money = (x: number) => moneyToText(x, 2);
    const room = staffRoom(khaled, t('1400.00'), '0');
    expect(staffExceedsMessage(khaled.name, room, money)).toBe('آجل هذه الفاتورة يتجاوز ما بقي من راتب خالد العامل بـ 100.00 (راتبه 1500.00، وعليه قبلها 200.00).');
    expect(staffPayLine(khaled, room, money)).toBe(' راتبه 1500.00 (شهري) · عليه 200.00');
    expect(staffPayLine({ ...khaled, salary: null }, staffRoom({ ...khaled, salary: null }, 0, '0'), money)).toBe(' لا عقد ساري · عليه 200.00');
  });
});
