import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { Thousandths, moneyToText } from '../../../core/money';
import { API_PREFIX, apiUrl } from '../../../core/session/api-paths';
import { ReachabilityService } from '../../../core/session/reachability.service';
import { StoreSettingsService } from '../../../core/settings/store-settings.service';
import { ExpenseService } from '../../../domain/expenses/expense.service';
import { PosPaymentService } from '../../../domain/payment/pos-payment.service';
import { ShiftService } from '../../../domain/shifts/shift.service';
import { RetryUuid } from '../retry-uuid';
import { expenseDescription, expenseFailure, findCategory, splitHalves } from './quick-expense-rules';

type Row = Record<string, unknown>;

export interface QuickExpenseRequest {
  category: string;
  amount: Thousandths;
  source: 'shift_drawer' | 'fund';
  /** The fund paid from when the source is a fund. */
  fund: string | null;
  mode: 'cash' | 'split';
  /** The bank fund of a split's bank part. */
  splitFund: string | null;
  note: string;
}

export interface QuickExpenseOutcome {
  serials: string[];
  category: string;
  payment: string;
  /** What the cashier noted, printed on the receipt. */
  note: string;
}

/** Thrown with the text the cashier reads. */
export class QuickExpenseError extends Error {}

/**
 * Recording the till's quick expense: the category found by name (made
 * when online and missing), one part from the drawer or a fund, or a 50/50
 * split whose cash part is cancelled when the bank part fails. A retry of
 * the same part reuses its `client_uuid`, so the server records it once.
 */
@Injectable({ providedIn: 'root' })
export class TillQuickExpense {
  private readonly expenses = inject(ExpenseService);
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly payments = inject(PosPaymentService);
  private readonly shifts = inject(ShiftService);
  private readonly retries = new Map<string, RetryUuid>();

  private async categoryId(name: string): Promise<string | null> {
    const list = await this.expenses.categories().catch(() => [] as Row[]);
    const found = findCategory(list, name);
    if (found) return String(found['id']);
    if (!this.reach.isOnline()) return null;
    try {
      const made = await firstValueFrom(this.http.post<Row>(apiUrl(API_PREFIX, 'expenses/categories/'), {
        name, icon: '\u{1F4B0}', color: 'gray', sort_order: 0, is_active: true,
      }));
      return made?.['id'] === undefined ? null : String(made['id']);
    } catch {
      return null;
    }
  }

  /** The drawer: the open shift's fund, else the sale's cash fund (the first cash fund). */
  private drawerFund(): string | null {
    const shift = this.shifts.currentShift();
    if (shift?.status === 'open' && shift.fund !== null && shift.fund !== undefined) return String(shift.fund);
    const cash = this.payments.cashFunds()[0];
    return cash ? String(cash.id) : null;
  }

  private bankFund(chosen: string | null): string | null {
    return chosen || (this.payments.bankFunds()[0] ? String(this.payments.bankFunds()[0].id) : null);
  }

  /**
   * Cash taken from the drawer but booked on another fund than the open
   * shift's own: the shift hears of it as a drop, so that its count still
   * matches. A failure here only goes to the log.
   */
  private async dropFromShift(amount: Thousandths, fund: string, description: string): Promise<void> {
    const shift = this.shifts.currentShift();
    if (shift?.status !== 'open' || String(shift.fund ?? '') === fund) return;
    try {
      await this.shifts.addCashMovement(shift.id, {
        movement_type: 'drop', amount: moneyToText(amount, this.settings.shopDecimals()), note: `مصروف درج: ${description}`, client_uuid: crypto.randomUUID(),
      });
    } catch (e) {
      console.warn('till: the drawer drop of a quick expense was not recorded', e);
    }
  }

  private async part(amount: Thousandths, fund: string | null, category: string | null, description: string, missingFund: string): Promise<Row> {
    if (!fund) throw new QuickExpenseError(missingFund);
    const body: Row = { amount: moneyToText(amount, this.settings.shopDecimals()), fund, category, description };
    const key = JSON.stringify(body);
    const retry = this.retries.get(key) ?? new RetryUuid();
    this.retries.set(key, retry);
    try {
      const saved = await this.expenses.create(body, { clientUuid: retry.for(key), repeat: false, autoFeed: false });
      this.retries.delete(key);
      return saved;
    } catch (e) {
      throw new QuickExpenseError(expenseFailure(e));
    }
  }

  async record(r: QuickExpenseRequest): Promise<QuickExpenseOutcome> {
    const category = await this.categoryId(r.category);
    const description = expenseDescription(r.note, r.category);
    const d = this.settings.shopDecimals();
    const noDrawer = 'لا صندوق للدرج — افتح وردية أو عرّف صندوقاً نقدياً.';
    const noBank = 'اختر الحساب البنكي.';
    const serial = (row: Row) => String(row['serial'] ?? row['id'] ?? '');
    if (r.mode === 'split') {
      const { cash, bank } = splitHalves(r.amount, d);
      const drawer = this.drawerFund();
      const cashDescription = `${description} - نقداً من الدرج`;
      const first = await this.part(cash, drawer, category, cashDescription, noDrawer);
      try {
        const second = await this.part(bank, this.bankFund(r.splitFund), category, `${description} - من الحساب البنكي`, noBank);
        // Only once both parts stand: a cash part cancelled with its bank part left the drawer untouched.
        await this.dropFromShift(cash, drawer!, cashDescription);
        return { serials: [serial(first), serial(second)], category: r.category, payment: 'مناصفة (كاش + بنك)', note: r.note.trim() };
      } catch (e) {
        const cancelled = await this.expenses.cancel(String(first['id']), first).then(() => true, () => false);
        if (!cancelled) throw new QuickExpenseError('سُجّل الجزء النقدي ولم يُسجَّل البنكي، وتعذّر إلغاء النقدي — ألغِه من شاشة المصاريف.');
        throw e;
      }
    }
    const fromDrawer = r.source === 'shift_drawer';
    const fund = fromDrawer ? this.drawerFund() : this.bankFund(r.fund);
    const saved = await this.part(r.amount, fund, category, description, fromDrawer ? noDrawer : noBank);
    if (fromDrawer) await this.dropFromShift(r.amount, fund!, description);
    return { serials: [serial(saved)], category: r.category, payment: fromDrawer ? 'نقد من الدرج' : 'حساب بنكي', note: r.note.trim() };
  }
}
