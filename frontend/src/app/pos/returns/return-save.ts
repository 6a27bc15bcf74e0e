import { Injectable, inject, signal } from '@angular/core';
import { SensitiveActionService } from '../../core/session/sensitive-action.service';
import { FundShortfallResolver, ShortfallError } from '../../domain/funds/shortfall-resolver';
import { firstErrorText } from '../../domain/returns/return-document';
import { SaleReturnService } from './sale-return.service';

type Doc = Record<string, unknown>;

/** Why a save did not happen, with the text to show. */
export class ReturnSaveError extends Error {
  override readonly name = 'ReturnSaveError';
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
 * confirmation, then the create or edit, through the shortfall question
 * when the refund's fund lacks the money.
 */
@Injectable({ providedIn: 'root' })
export class ReturnSave {
  private readonly returns = inject(SaleReturnService);
  private readonly sensitive = inject(SensitiveActionService);
  private readonly shortfall = inject(FundShortfallResolver);
  readonly busy = signal(false);

  /** The saved return; null when the user stopped (or a save is already running). Fails with ReturnSaveError. */
  async save(r: ReturnSaveRequest): Promise<Doc | null> {
    if (this.busy()) return null;
    this.busy.set(true);
    try {
      if (!(await this.sensitive.confirm(r.action))) return null;
      const saved = await this.shortfall.save((a) => {
        const payload = a.autoFeed ? { ...r.payload, auto_feed: true } : r.payload;
        return r.edit ? this.returns.editSaleReturn(r.edit.id, payload, r.edit.before, a.repeat) : this.returns.createSaleReturn(payload, a.repeat);
      }, { id: r.payload['fund'] as string | number | null, name: r.fundName });
      return saved ?? null;
    } catch (error) {
      throw new ReturnSaveError(this.errorText(error, r.fallbackError));
    } finally {
      this.busy.set(false);
    }
  }

  private errorText(error: unknown, fallback: string): string {
    if (error instanceof ShortfallError) return error.message;
    const body = (error as { error?: unknown })?.error;
    if (body !== undefined) return firstErrorText(body) ?? fallback;
    return error instanceof Error && error.message ? error.message : fallback;
  }
}
