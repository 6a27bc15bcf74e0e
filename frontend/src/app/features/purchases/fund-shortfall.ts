import { Injectable, inject } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { errorBody } from '../../pos/shifts/shift-fallback';
import { serverMessage } from '../parties/party-store';

export type ShortfallChoice = 'feed' | 'negative' | null;

/** The server's refusal of a payment from a fund that lacks the money, else null. */
export function shortfallText(error: unknown): string | null {
  const text = errorBody(error)['fund'] ? serverMessage(error, ['fund'], '') : '';
  return text.includes('غير كاف') ? text : null;
}

/**
 * What to do about a fund that lacks the money: feed it automatically and
 * send again, or allow its balance to go below zero and send again.
 */
@Injectable({ providedIn: 'root' })
export class FundShortfall {
  private readonly confirm = inject(ConfirmService);

  async resolve(fundName: string, message: string): Promise<ShortfallChoice> {
    const answer = await this.confirm.ask({
      title: `رصيد «${fundName}» غير كافٍ`, message, type: 'warning', confirmLabel: 'تغذية الصندوق تلقائياً', extraLabel: 'السماح بالرصيد السالب', cancelLabel: 'رجوع',
    });
    return answer.choice === 'confirm' ? 'feed' : answer.choice === 'extra' ? 'negative' : null;
  }
}
