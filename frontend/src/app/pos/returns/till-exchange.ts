import { Injectable, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, Thousandths, moneyToText, quantize } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { OfflineSyncService } from '../../offline/sync/drain/offline-sync.service';
import { TillCheckout } from '../till/till-checkout.service';
import { RefundMethod } from '../../domain/returns/return-document';
import { SaleReturnService } from './sale-return.service';

/** A saved return whose goods are being replaced by the next sale. */
export interface Exchange {
  returnId: string;
  serial: string;
  amount: Thousandths;
  method: RefundMethod;
  client: string | null;
  decimals: MoneyDecimals;
}

export const EXCHANGE_MARKER = 'استبدال لمرتجع';

/** The sale's note with the exchange marker after " | " (once). */
export function noteWithExchange(note: string, serial: string): string {
  const marker = `${EXCHANGE_MARKER} ${serial}`;
  if (note.includes(marker)) return note;
  return note.trim() ? `${note.trim()} | ${marker}` : marker;
}

/** A note as screens show it: everything from " — استبدال لمرتجع" on is left out. */
export function shownNote(note: string): string {
  const at = note.indexOf(` — ${EXCHANGE_MARKER}`);
  return at < 0 ? note : note.slice(0, at);
}

/**
 * The till's exchange mode: from a return saved with "exchange" until the
 * next completed sale (or dismissed). That sale carries the marker in its
 * note and, once it has a server id, the return is linked to it.
 */
@Injectable({ providedIn: 'root' })
export class TillExchange {
  private readonly checkout = inject(TillCheckout);
  private readonly payment = inject(PosPaymentService);
  private readonly returns = inject(SaleReturnService);
  private readonly sync = inject(OfflineSyncService);
  private readonly notices = inject(NoticeService);
  readonly active = signal<Exchange | null>(null);
  /** Sales waiting in the outbox, by client uuid, whose server id links a return. */
  private readonly waiting = new Map<string, string>();
  /** Server ids of returns that were saved on the device ("offline-ret-<job>" → id). */
  private readonly sentReturns = new Map<string, string>();

  readonly explanation = computed(() => {
    const e = this.active();
    if (!e) return '';
    return e.method === 'credit'
      ? 'خُصمت القيمة من حساب الزبون — أضف الأصناف البديلة واحفظ الفاتورة على الحساب فيتحمّل الفرق فقط.'
      : `رُدّت القيمة للزبون (${e.method === 'bank' ? 'بنكياً' : 'نقداً'}) — أضف الأصناف البديلة وحصّل قيمتها كاملة.`;
  });

  /**
   * Wraps the till's sale steps (after the drafts' and held invoices' own:
   * the till asks for this service after those).
   */
  constructor() {
    const step = this.checkout.draftStep;
    this.checkout.draftStep = {
      before: async () => {
        const answer = await step.before();
        const e = this.active();
        if (answer.go && e) this.payment.saleNote.set(noteWithExchange(this.payment.saleNote(), e.serial));
        return answer;
      },
      after: () => {
        step.after();
        this.saleDone();
      },
    };
    this.sync.jobSent$.subscribe(({ job, record }) => {
      const got = record && typeof record === 'object' ? (record as Record<string, unknown>)['id'] : undefined;
      if (job.type === 'sale_return' && got !== undefined && got !== null) this.sentReturns.set(`offline-ret-${job.id}`, String(got));
      const returnId = job.type === 'sale' && job.client_uuid ? this.waiting.get(job.client_uuid) : undefined;
      const id = record && typeof record === 'object' ? (record as Record<string, unknown>)['id'] : undefined;
      if (returnId === undefined || id === undefined || id === null) return;
      this.waiting.delete(job.client_uuid!);
      void this.link(returnId, String(id));
    });
  }

  start(e: Exchange): void {
    this.active.set(e);
    this.notices.info(`بدأ وضع الاستبدال لمرتجع ${e.serial} بقيمة ${moneyToText(e.amount, e.decimals)}`);
  }

  dismiss(): void {
    this.active.set(null);
  }

  /** new total − return amount, at the return's decimals. */
  difference(total: Thousandths): Thousandths {
    const e = this.active();
    return e ? quantize(total - e.amount, e.decimals) : 0;
  }

  private saleDone(): void {
    const e = this.active();
    const sale = this.checkout.lastSale()?.record;
    if (!e || !sale) return;
    this.active.set(null);
    const id = String(sale['id'] ?? '');
    if (sale['is_offline'] === true || id.startsWith('offline-') || !id) {
      if (typeof sale['client_uuid'] === 'string') this.waiting.set(sale['client_uuid'], e.returnId);
    } else void this.link(e.returnId, id);
  }

  /** A return still in the outbox is linked once it has its own server id; a failed link is only logged. */
  private async link(returnId: string, saleId: string): Promise<void> {
    returnId = this.sentReturns.get(returnId) ?? returnId;
    if (returnId.startsWith('offline-')) return void console.warn('تعذّر ربط الاستبدال: المرتجع لم يُرفع بعد', returnId);
    try {
      await this.returns.linkExchange(returnId, saleId);
    } catch (error) {
      console.warn('تعذّر ربط المرتجع بفاتورة الاستبدال', error);
    }
  }
}
