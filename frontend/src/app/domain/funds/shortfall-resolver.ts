import { Injectable, inject } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { FundService } from './fund.service';

export const SHORTFALL_TITLE = 'رصيد الصندوق غير كافٍ';
export const ALLOW_NEGATIVE_LABEL = 'السماح بالسالب والمتابعة';
export const OTHER_OPTIONS_LABEL = 'خيارات أخرى';
export const FEED_TITLE = 'تغذية الصندوق تلقائياً؟';
export const FEED_MESSAGE = 'يُسجَّل إيداعٌ بالفرق في الصندوق ويُعلَّم للمراجعة حتى يُعرف مصدر المال، فيبقى رصيد الصندوق صفراً بدل أن يصير سالباً.';
export const FEED_LABEL = 'تغذية والمتابعة';
export const NO_FUND_TEXT = 'فعّل «السماح بالرصيد السالب» للصندوق من شاشة الصناديق، ثم أعد المحاولة.';
export const NO_RIGHT_TEXT = 'لا تملك صلاحية تعديل الصناديق — اطلب من المدير تفعيل «السماح بالرصيد السالب» لهذا الصندوق.';
export const EDIT_FAILED_TEXT = 'تعذّر تعديل إعداد الصندوق. حاول مجدداً.';

export function shortfallMessage(fundName: string | null | undefined): string {
  const name = fundName ? `«${fundName}»` : 'الصندوق';
  return `رصيد ${name} لا يغطّي المبلغ. يمكنك السماح لهذا الصندوق بالرصيد السالب فتُسجَّل العملية ويظهر العجز في رصيده كما هو (موصى به)، أو اختر «خيارات أخرى» لتغذيته تلقائياً.`;
}

/** Whether a refused save is the server saying the fund lacks the money (its `fund` message contains "غير كاف"). */
export function isShortfall(error: unknown): boolean {
  const text = fieldText(errorBody(error), 'fund') ?? '';
  return text.includes('غير كاف');
}

/** How one attempt of the save is made. */
export interface SaveAttempt {
  /** The user chose the automatic feed: send `auto_feed` true. */
  autoFeed: boolean;
  /**
   * A repeat of a refused save: it must go as a new request (a fresh
   * `X-Offline-Mutation-Id`) while the body keeps its `client_uuid`, or a
   * server that remembers the answer to a mutation id replays the refusal.
   */
  repeat: boolean;
}

/** The fund paid out of, as the screen knows it. */
export interface ShortfallFund {
  id: string | number | null | undefined;
  name?: string | null;
}

/** A failure of the resolver's own step (the fund could not be changed), with its text. */
export class ShortfallError extends Error {}

/**
 * What a paying screen does when the server refuses a save for a fund that
 * lacks the money: asks whether to let the fund go negative (the fund is
 * changed and the save repeated) or to feed it automatically (the save
 * repeated with `auto_feed`), or to stop. Answers the save's result, or
 * undefined when the user stopped. Other failures pass through unchanged.
 */
@Injectable({ providedIn: 'root' })
export class FundShortfallResolver {
  private readonly confirm = inject(ConfirmService);
  private readonly funds = inject(FundService);

  async save<T>(attempt: (a: SaveAttempt) => Promise<T>, fund: ShortfallFund | (() => ShortfallFund | null) | null): Promise<T | undefined> {
    try {
      return await attempt({ autoFeed: false, repeat: false });
    } catch (error) {
      if (!isShortfall(error)) throw error;
      return this.resolve(attempt, typeof fund === 'function' ? fund() : fund);
    }
  }

  private async resolve<T>(attempt: (a: SaveAttempt) => Promise<T>, fund: ShortfallFund | null): Promise<T | undefined> {
    const first = await this.confirm.ask({
      title: SHORTFALL_TITLE, message: shortfallMessage(fund?.name), type: 'warning',
      confirmLabel: ALLOW_NEGATIVE_LABEL, extraLabel: OTHER_OPTIONS_LABEL, extraTone: 'neutral', cancelLabel: 'إلغاء',
    });
    if (first.choice === 'confirm') {
      await this.allowNegative(fund);
      return attempt({ autoFeed: false, repeat: true });
    }
    if (first.choice !== 'extra') return undefined;
    const feed = await this.confirm.ask({ title: FEED_TITLE, message: FEED_MESSAGE, type: 'warning', confirmLabel: FEED_LABEL, cancelLabel: 'إلغاء' });
    if (feed.choice !== 'confirm') return undefined;
    // A save with auto_feed is never offered the resolver again: its refusal is the caller's.
    return attempt({ autoFeed: true, repeat: true });
  }

  private async allowNegative(fund: ShortfallFund | null): Promise<void> {
    const id = fund?.id;
    if (id === undefined || id === null || id === '') throw new ShortfallError(NO_FUND_TEXT);
    try {
      await this.funds.updateFund(String(id), { allow_negative_balance: true }, undefined, true);
    } catch (error) {
      const status = (error as { status?: number } | null)?.status;
      throw new ShortfallError(status === 403 ? NO_RIGHT_TEXT : EDIT_FAILED_TEXT);
    }
  }
}
