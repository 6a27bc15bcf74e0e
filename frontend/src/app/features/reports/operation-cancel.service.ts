import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { OperationRow } from '../../domain/reports/operations-list';

/** Per type of operation: the cancel job, its path and the permission it needs. */
export const CANCELS: Readonly<Record<string, { job: string; path: string; permission: string }>> = {
  sale: { job: 'sale_cancel', path: 'sales/', permission: 'sales.cancel' },
  sale_return: { job: 'sale_return_cancel', path: 'sales/returns/', permission: 'sales.cancel_return' },
  payment: { job: 'payment_cancel', path: 'payments/', permission: 'clients.cancel_payment' },
  purchase: { job: 'purchase_cancel', path: 'purchases/', permission: 'purchases.cancel' },
  purchase_return: { job: 'purchase_return_cancel', path: 'purchases/returns/', permission: 'purchases.cancel_return' },
  supplier_payment: { job: 'supplier_payment_cancel', path: 'payments/supplier-payments/', permission: 'suppliers.cancel_payment' },
  expense: { job: 'expense_cancel', path: 'expenses/', permission: 'expenses.cancel' },
  transfer: { job: 'fund_transfer_cancel', path: 'funds/transfers/', permission: 'funds.cancel' },
};

export const CANCEL_DONE = 'تم إلغاء العملية وتحديث الأرصدة بنجاح';
export const CANCEL_FAILED = 'حدث خطأ أثناء محاولة إلغاء العملية';
export const CANCEL_UNSUPPORTED = 'لا يمكن إلغاء هذا النوع من العمليات من هنا';

/** Whether a row offers the cancel (or, on a reversal, the undo). */
export function canCancelRow(row: OperationRow, can: (p: string) => boolean): boolean {
  if (row.is_cancelled) return false;
  if (row.reversedOperationId && (row.type === 'sale_return' || row.type === 'purchase_return')) return false;
  const c = CANCELS[row.type];
  return !!c && can(c.permission);
}

/** The server's error, else its detail, else the fallback. */
export function cancelErrorText(error: unknown): string {
  const body = errorBody(error);
  return fieldText(body, 'error') ?? fieldText(body, 'detail') ?? ((error as { message?: unknown })?.message && !(error as { status?: unknown }).status ? String((error as Error).message) : CANCEL_FAILED);
}

/** Cancels an operation through the write path of its document (a reversal through its own id): offline it queues as the shop's policy allows. */
@Injectable({ providedIn: 'root' })
export class OperationCancelService {
  private readonly writes = inject(OfflineWriteService);

  async cancel(row: OperationRow, reason: string): Promise<string> {
    const c = CANCELS[row.type];
    if (!c) throw new Error(CANCEL_UNSUPPORTED);
    // Server rows carry numeric ids.
    const id = String(row.id);
    const reply = await firstValueFrom(this.writes.executeCancel({
      url: apiUrl(API_PREFIX, `${c.path}${encodeURIComponent(id)}/cancel/`), jobType: c.job, actionKey: c.job, entityId: id,
      payload: reason.trim() ? { reason: reason.trim() } : {},
    }));
    const message = reply?.['message'];
    return typeof message === 'string' && message ? message : CANCEL_DONE;
  }
}
