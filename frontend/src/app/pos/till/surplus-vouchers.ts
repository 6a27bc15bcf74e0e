import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { MoneyDecimals, addMoney, fromText, moneyToText } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { SurplusVoucher } from '../payment/mixed-allocation';

export const SURPLUS_FAILED_TITLE = 'تنبيه: حُفظت الفاتورة وتعذّر حفظ سند الفائض';

export const surplusFailedText = (n: number) =>
  `حُفظت الفاتورة بنجاح، لكن تعذّر تسجيل ${n} من سندات فائض الزبون على حسابه. يُرجى تسجيلها من كشف حساب الزبون.`;

/**
 * Posts a mixed payment's surplus as the client's receipts, one by one,
 * through the one write path (queued when offline), once the sale is saved.
 */
@Injectable({ providedIn: 'root' })
export class SurplusVoucherPoster {
  private readonly writes = inject(OfflineWriteService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);

  /** Answers the client's balance after the last receipt the server took, when it said. */
  async post(
    clientId: string | number, vouchers: readonly SurplusVoucher[], date: string, decimals: MoneyDecimals, failedText: (n: number) => string = surplusFailedText,
  ): Promise<string | null> {
    const { failed, balance } = await this.postEach(clientId, vouchers, date, decimals);
    if (failed) void this.confirm.showAlert(SURPLUS_FAILED_TITLE, failedText(failed), 'warning');
    else this.notices.success(`أُضيف فائض الدفع (${moneyToText(addMoney(...vouchers.map((v) => fromText(v.amount))), decimals)}) إلى حساب الزبون`);
    return balance;
  }

  /**
   * Posts each receipt (a clearing's supplier fields pass along) and counts
   * the ones that failed; whoever asked says what happened.
   */
  async postEach(clientId: string | number, vouchers: readonly (SurplusVoucher | (SurplusVoucher & Record<string, unknown>))[], date: string, decimals: MoneyDecimals):
    Promise<{ failed: number; offline: boolean; balance: string | null }> {
    let failed = 0;
    let offline = false;
    let balance: string | null = null;
    for (const v of vouchers) {
      const { transaction_type, amount, payment_method, fund, reference_number, notes, ...extra } = v as SurplusVoucher & Record<string, unknown>;
      try {
        const saved = await firstValueFrom(this.writes.executeCreate({
          url: apiUrl(API_PREFIX, 'payments/'), jobType: 'payment', actionKey: 'payment',
          payload: { client: clientId, transaction_type, amount, discount: moneyToText(0, decimals), payment_method, fund, ...extra,
            ...(reference_number ? { reference_number } : {}), notes, payment_date: date },
          documentDate: date,
        }));
        if (saved['is_offline'] === true) offline = true;
        if (saved['balance_after'] !== undefined && saved['balance_after'] !== null) balance = String(saved['balance_after']);
      } catch (error) {
        console.error('تعذّر حفظ سند فائض الزبون', error);
        failed++;
      }
    }
    return { failed, offline, balance };
  }
}
