import { Injectable, inject, signal } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { SensitiveActionService } from '../../core/session/sensitive-action.service';
import { firstErrorText, isFundShort } from './return-document';
import { SaleReturnService } from './sale-return.service';

type Doc = Record<string, unknown>;

export const FUND_SHORT_TEXTS = {
  title: 'رصيد الصندوق غير كافٍ',
  message: (fund: string | null) =>
    `رصيد ${fund ? `«${fund}»` : 'الصندوق'} لا يغطّي المبلغ. يمكنك السماح لهذا الصندوق بالرصيد السالب فتُسجَّل العملية ويظهر العجز في رصيده كما هو (موصى به)، أو اختر «خيارات أخرى» لتغذيته تلقائياً.`,
  allow: 'السماح بالسالب والمتابعة',
  other: 'خيارات أخرى',
  noFund: 'فعّل «السماح بالرصيد السالب» للصندوق من شاشة الصناديق، ثم أعد المحاولة.',
  forbidden: 'لا تملك صلاحية تعديل الصناديق — اطلب من المدير تفعيل «السماح بالرصيد السالب» لهذا الصندوق.',
  allowFailed: 'تعذّر تعديل إعداد الصندوق. حاول مجدداً.',
  feedTitle: 'تغذية الصندوق تلقائياً؟',
  feedMessage: 'يُسجَّل إيداعٌ بالفرق في الصندوق ويُعلَّم للمراجعة حتى يُعرف مصدر المال، فيبقى رصيد الصندوق صفراً بدل أن يصير سالباً.',
  feed: 'تغذية والمتابعة',
} as const;

/** Why a save did not happen, with the text to show (null when the user stopped it). */
export class ReturnSaveError extends Error {
  override readonly name = 'ReturnSaveError';
  constructor(message: string, readonly shown: boolean) {
    super(message);
  }
}

export interface ReturnSaveRequest {
  payload: Doc;
  /** The sensitive action the cashier confirms: "الإرجاع", or "تعديل المرتجع". */
  action: string;
  fundName: string | null;
  edit?: { id: string; before: Doc };
  fallbackError: string;
}

/**
 * Saving a return from any screen, one at a time: the sensitive-action
 * confirmation, the create or edit, and a fund too short for the refund
 * (let it go negative, or feed it, then send again).
 */
@Injectable({ providedIn: 'root' })
export class ReturnSave {
  private readonly returns = inject(SaleReturnService);
  private readonly confirm = inject(ConfirmService);
  private readonly sensitive = inject(SensitiveActionService);
  readonly busy = signal(false);

  /** The saved return; null when the user stopped (or a save is already running). Fails with ReturnSaveError. */
  async save(r: ReturnSaveRequest): Promise<Doc | null> {
    if (this.busy()) return null;
    this.busy.set(true);
    try {
      if (!(await this.sensitive.confirm(r.action))) return null;
      let payload = r.payload;
      for (;;) {
        try {
          return r.edit ? await this.returns.editSaleReturn(r.edit.id, payload, r.edit.before) : await this.returns.createSaleReturn(payload);
        } catch (error) {
          if (!isFundShort(error) || payload['auto_feed'] === true) throw new ReturnSaveError(this.errorText(error, r.fallbackError), true);
          const next = await this.resolveShortFund(payload, r.fundName);
          if (!next) return null;
          payload = next;
        }
      }
    } finally {
      this.busy.set(false);
    }
  }

  private errorText(error: unknown, fallback: string): string {
    const body = (error as { error?: unknown })?.error;
    if (body !== undefined) return firstErrorText(body) ?? fallback;
    return error instanceof Error && error.message ? error.message : fallback;
  }

  /** The payload to send again, or null to stop. */
  private async resolveShortFund(payload: Doc, fundName: string | null): Promise<Doc | null> {
    const answer = await this.confirm.ask({
      title: FUND_SHORT_TEXTS.title, message: FUND_SHORT_TEXTS.message(fundName), type: 'warning', confirmLabel: FUND_SHORT_TEXTS.allow,
      extraLabel: FUND_SHORT_TEXTS.other, cancelLabel: 'إلغاء',
    });
    if (answer.choice === 'confirm') {
      const fund = payload['fund'];
      if (fund === null || fund === undefined || fund === '') throw new ReturnSaveError(FUND_SHORT_TEXTS.noFund, true);
      try {
        await this.returns.allowNegative(String(fund));
      } catch (error) {
        throw new ReturnSaveError((error as { status?: number })?.status === 403 ? FUND_SHORT_TEXTS.forbidden : FUND_SHORT_TEXTS.allowFailed, true);
      }
      return payload;
    }
    if (answer.choice !== 'extra') return null;
    const feed = await this.confirm.ask({ title: FUND_SHORT_TEXTS.feedTitle, message: FUND_SHORT_TEXTS.feedMessage, type: 'warning', confirmLabel: FUND_SHORT_TEXTS.feed, cancelLabel: 'إلغاء' });
    return feed.choice === 'confirm' ? { ...payload, auto_feed: true } : null;
  }
}
