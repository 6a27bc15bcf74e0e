import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { SensitiveActionService } from '../../core/session/sensitive-action.service';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { SaleService } from '../../domain/sales/sale.service';
import { TillCheckout } from './till-checkout.service';
import { TillSalePrinting } from '../../printing/receipt/till-sale-printing';
import { toolRefusal } from './till-tools';

export const CANCEL_TEXTS = {
  nothing: 'لا توجد عملية بيع سابقة لإلغائها',
  already: 'تم إلغاء هذه الفاتورة مسبقاً',
  onlineOnly: 'إلغاء الفاتورة مضبوط «متصل فقط» حسب سياسة المحل',
  title: 'تأكيد إلغاء الفاتورة الأخيرة',
  reason: 'سبب الإلغاء (اختياري)',
  folded: 'تم إلغاء الفاتورة المحلية وعكس أثرها فوراً',
  failed: 'فشل إلغاء الفاتورة',
} as const;

export const cancelQuestion = (number: string, total: string) =>
  `هل تريد بالتأكيد إلغاء الفاتورة رقم ${number} بقيمة ${total}؟ ستتم استعادة الأصناف إلى المخزون وإلغاء القيد المالي.`;

/** The cancel's outcome as the cashier reads it. */
export function cancelDoneText(reply: Record<string, unknown>, number: string): string {
  if (reply['folded_locally']) return CANCEL_TEXTS.folded;
  if (reply['is_offline']) return `تم حفظ إلغاء الفاتورة رقم ${number} محلياً بانتظار المزامنة`;
  return `تم إلغاء الفاتورة رقم ${number} بنجاح`;
}

/** The server's `error` text, else the default. */
function cancelErrorText(error: unknown): string {
  const body = (error as { error?: unknown })?.error;
  if (body && typeof body === 'object' && typeof (body as Record<string, unknown>)['error'] === 'string') return (body as Record<string, string>)['error'];
  if (error instanceof Error && error.name === 'OfflineWriteError' && error.message) return error.message;
  return CANCEL_TEXTS.failed;
}

/** The till's tools on the last sale: print it again, or cancel it. */
@Injectable({ providedIn: 'root' })
export class TillLastSale {
  private readonly checkout = inject(TillCheckout);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly sensitive = inject(SensitiveActionService);
  private readonly writes = inject(OfflineWriteService);
  private readonly reach = inject(ReachabilityService);
  private readonly catalog = inject(PosCatalogService);
  private readonly printing = inject(TillSalePrinting);
  private readonly sales = inject(SaleService);
  private cancelling = false;

  private refused(tool: 'reprintLast' | 'cancelLast'): boolean {
    const refusal = toolRefusal(tool, (p) => this.auth.can(p));
    if (refusal) this.notices.error(refusal);
    return refusal !== null;
  }

  async reprint(): Promise<void> {
    if (this.refused('reprintLast')) return;
    const last = this.checkout.lastSale();
    if (last) {
      if (await this.printing.reprint(last.record, last.lines, last.client)) this.notices.success('تمت إعادة طباعة الفاتورة الأخيرة');
      return;
    }
    // Nothing sold here since the till opened: the newest sale of the shop's last ten that stands.
    const recent = (await this.sales.recentSales().catch(() => [])).slice(0, 10).find((r) => r['is_cancelled'] !== true);
    if (!recent) return void this.notices.info('لا توجد عمليات بيع سابقة للطباعة');
    if (await this.printing.reprint(recent, [], typeof recent['client_name'] === 'string' ? recent['client_name'] : null)) this.notices.success('تمت طباعة آخر فاتورة من السجل');
  }

  async cancelLast(): Promise<void> {
    if (this.cancelling || this.refused('cancelLast')) return;
    const last = this.checkout.lastSale();
    if (!last) return void this.notices.info(CANCEL_TEXTS.nothing);
    if (last.cancelled || last.record['is_cancelled'] === true) return void this.notices.info(CANCEL_TEXTS.already);
    const id = String(last.record['id'] ?? '');
    const local = last.offline || id.startsWith('offline-');
    if (!this.reach.isOnline() && !local && this.writes.effectiveMode('sale_cancel') === 'online_only') return void this.notices.error(CANCEL_TEXTS.onlineOnly);
    this.cancelling = true;
    try {
      const answer = await this.confirm.ask({
        title: CANCEL_TEXTS.title, message: cancelQuestion(last.number, last.total), type: 'warning', inputPlaceholder: CANCEL_TEXTS.reason,
        confirmLabel: 'إلغاء الفاتورة', cancelLabel: 'رجوع',
      });
      if (answer.choice !== 'confirm' || !(await this.sensitive.confirm('إلغاء الفاتورة'))) return;
      let reply: Record<string, unknown>;
      try {
        reply = await firstValueFrom(this.writes.executeCancel({
          url: apiUrl(API_PREFIX, `sales/${encodeURIComponent(id)}/cancel/`), jobType: 'sale_cancel', actionKey: 'sale_cancel', entityId: id,
          payload: answer.input ? { reason: answer.input } : {}, beforeDoc: last.record,
        }));
      } catch (error) {
        this.notices.error(cancelErrorText(error));
        return;
      }
      if (reply['already_cancelled']) this.notices.info(CANCEL_TEXTS.already);
      else this.notices.success(cancelDoneText(reply, last.number));
      // The pill and the memory of the sale say it is cancelled; the sold quantities return to the shelf.
      if (this.checkout.lastSale() === last) this.checkout.lastSale.set({ ...last, cancelled: true, record: { ...last.record, is_cancelled: true } });
      this.catalog.adjustStock(last.lines.filter((l) => l.product !== undefined).map((l) => ({ product: l.product!, quantity: l.quantity, factor: l.conversion_factor || 1 })), 1);
    } finally {
      this.cancelling = false;
    }
  }
}
