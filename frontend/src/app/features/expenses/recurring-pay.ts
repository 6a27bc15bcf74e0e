type Row = Record<string, unknown>;

export interface PayLine { installment: Row; amount: string }

/** One expense per instalment line: the obligation's name and period as its description, the instalment named. */
export function instalmentExpense(line: PayLine, obligation: Row, fund: string, expenseDate: string | null): Row {
  return {
    category: obligation['category'], fund, amount: Number(line.amount), description: `${obligation['name']} — ${line.installment['period_label']}`,
    recurring_installment: line.installment['id'], ...(expenseDate ? { expense_date: expenseDate } : {}),
  };
}

/**
 * Records the lines one after another, stopping at the first failure; a
 * line the user stopped at the shortfall question stops the run as well.
 * Answers how many were recorded and the failure's line.
 */
export async function payLines(lines: readonly PayLine[], record: (line: PayLine) => Promise<unknown | undefined>): Promise<{ paid: number; failed: PayLine | null; error: unknown }> {
  let paid = 0;
  for (const line of lines) {
    try {
      const r = await record(line);
      if (r === undefined) return { paid, failed: line, error: null };
      paid += 1;
    } catch (error) {
      return { paid, failed: line, error };
    }
  }
  return { paid, failed: null, error: null };
}

export function payResultText(paid: number): string {
  return paid === 1 ? 'سُجّل الدفع' : `سُجّل دفع ${paid} أقساط`;
}
