import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { moneyToText, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { KitDialogFrame, KitMoneyInput, KitQuantityInput, NoLocalCopyNotice } from '../../shared';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { SaleService } from '../../domain/sales/sale.service';
import { RETURN_REASONS, RefundMethod, defaultRefundFund, ReturnLine, buildReturnDocument, returnBlocker, returnTotal, shownSerial } from '../../domain/returns/return-document';
import { returnLimits } from './return-limits';
import { ReturnSave, ReturnSaveError } from './return-save';
import { RETURN_LOAD_TEXTS, ReturnLoadError, SaleForReturn, SaleLineForReturn, SaleReturnService } from './sale-return.service';
import { Exchange } from './till-exchange';

type Doc = Record<string, unknown>;

export interface PosReturnData {
  /** A sale from the last-sales list; without one the dialog lists the sales it can find. */
  sale?: Doc | null;
}

/** What the dialog answers: the saved return, and whether it goes on as an exchange. */
export interface PosReturnResult {
  saved: Doc;
  exchange: Exchange | null;
}

interface DialogLine extends ReturnLine {
  sold: SaleLineForReturn;
}

export const POS_RETURN_TEXTS = {
  offlineList: 'أنت تعمل دون اتصال — يمكنك اختيار فاتورة من المبيعات المحفوظة على الجهاز وتسجيل المرتجع فوراً.',
  noLocalMatch: 'لا توجد فواتير محفوظة محلياً مطابقة للبحث.',
  offlineSale: 'بلا اتصال — سيُحفظ المرتجع على الجهاز وتُحدَّث الأرصدة محلياً ثم يُرفع تلقائياً عند عودة الاتصال.',
  notFoundOffline: 'تعذّر العثور على تفاصيل هذه الفاتورة محلياً — يرجى استخدام مرتجع بلا فاتورة أو إعادة المحاولة عند الاتصال',
  notFound: 'الفاتورة غير موجودة على الخادم',
  loadFailed: 'تعذر تحميل بيانات الفاتورة',
  failed: 'فشل تسجيل المرتجع',
} as const;

/** The dialog's text for a sale it could not read. */
export function loadFailureText(error: unknown): string {
  if (!(error instanceof ReturnLoadError)) return POS_RETURN_TEXTS.loadFailed;
  if (error.status === 404) return POS_RETURN_TEXTS.notFound;
  if (error.message === RETURN_LOAD_TEXTS.notLocal) return POS_RETURN_TEXTS.notFoundOffline;
  return error.status !== undefined ? POS_RETURN_TEXTS.loadFailed : error.message;
}

/** "إرجاع واستبدال فاتورة بيع": a return against a recent sale from the till, or the start of an exchange. */
@Component({
  selector: 'app-pos-return-modal',
  imports: [MoneyTextPipe, KitDialogFrame, KitQuantityInput, KitMoneyInput, NoLocalCopyNotice],
  templateUrl: './pos-return-modal.html',
  styleUrl: './returns.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PosReturnModal {
  private readonly data = inject<PosReturnData>(DIALOG_DATA, { optional: true }) ?? {};
  protected readonly ref = inject<DialogRef<PosReturnResult>>(DialogRef);
  private readonly returns = inject(SaleReturnService);
  private readonly sales = inject(SaleService);
  private readonly saving = inject(ReturnSave);
  private readonly notices = inject(NoticeService);
  private readonly sounds = inject(SoundService);
  protected readonly reach = inject(ReachabilityService);
  protected readonly payments = inject(PosPaymentService);
  protected readonly texts = POS_RETURN_TEXTS;
  protected readonly reasons = RETURN_REASONS;
  protected readonly String = String;

  protected readonly candidates = signal<Doc[]>([]);
  protected readonly query = signal('');
  protected readonly sale = signal<SaleForReturn | null>(null);
  protected readonly lines = signal<DialogLine[]>([]);
  protected readonly method = signal<RefundMethod>('cash');
  protected readonly fund = signal<string | null>(null);
  protected readonly reason = signal<string>(RETURN_REASONS[0]);
  protected readonly note = signal('');
  protected readonly error = signal<string | null>(null);
  protected readonly loading = signal(false);
  protected readonly busy = this.saving.busy;

  protected readonly decimals = computed(() => this.sale()?.decimals ?? 2);
  protected readonly total = computed(() => returnTotal(this.lines(), this.decimals()));
  protected readonly filtered = computed(() => {
    const q = this.query().trim().toLowerCase();
    return this.candidates().filter((s) => !q || [s['serial'], s['invoice_number'], s['local_receipt_number'], s['client_name'], s['id']]
      .some((v) => v !== null && v !== undefined && String(v).toLowerCase().includes(q)));
  });
  protected readonly funds = computed(() => (this.method() === 'credit' ? [] : this.method() === 'bank' ? this.payments.bankFunds() : this.payments.cashFunds()));

  constructor() {
    void this.payments.load();
    if (this.data.sale) void this.choose(this.data.sale);
    else void this.list();
  }

  protected qty(q: number): number {
    return Math.round(q * 1000) / 1000;
  }

  /** The outbox's sales, then the server's recent ones (offline: the mirror's). */
  protected async list(): Promise<void> {
    const online = this.reach.isOnline();
    const local = await this.returns.localSales(online).catch(() => []);
    const recent = online ? await this.sales.recentSales().catch(() => []) : [];
    const seen = new Set(local.map((s) => String(s['client_uuid'] ?? s['id'])));
    this.candidates.set([...local, ...recent.filter((s) => s['is_cancelled'] !== true && !seen.has(String(s['client_uuid'] ?? s['id'])))]);
  }

  protected label(s: Doc): string {
    return shownSerial(s) === 'بانتظار الترقيم' ? 'محفوظة على الجهاز' : shownSerial(s);
  }

  protected async choose(entry: Doc): Promise<void> {
    if (this.loading()) return;
    this.loading.set(true);
    this.error.set(null);
    try {
      const sale = await this.returns.loadSale(String(entry['id'] ?? ''), entry);
      this.sale.set(sale);
      this.lines.set(sale.lines.map((l) => {
        const limits = returnLimits(l, l.factor, sale.decimals);
        return {
          sold: l, saleItem: l.id, product: l.product, productName: l.productName, unit: l.unit, unitName: l.unitName, factor: l.factor,
          quantity: limits.available > 0 ? Math.min(1, limits.available) : 0, price: limits.ceiling, discount: 0, ceiling: limits.ceiling, available: limits.available,
        };
      }));
      this.method.set(sale.client ? 'credit' : 'cash');
      this.pickFund();
    } catch (error) {
      this.error.set(loadFailureText(error));
    } finally {
      this.loading.set(false);
    }
  }

  private pickFund(): void {
    this.fund.set(defaultRefundFund(this.funds(), this.method()));
  }

  protected setMethod(m: string): void {
    this.method.set(m as RefundMethod);
    this.pickFund();
  }

  /** A typed quantity past what is left is cut to it, and the field shows the quantity that will be sent. */
  protected setQuantity(i: number, value: number | null, field: KitQuantityInput): void {
    const line = this.lines()[i];
    if (!line) return;
    const quantity = Math.min(Math.max(0, (value ?? 0) / 1000), line.available ?? 0);
    this.lines.update((ls) => ls.map((l, k) => (k === i ? { ...l, quantity } : l)));
    if (Math.round(quantity * 1000) !== (value ?? 0)) field.revertTo(Math.round(quantity * 1000));
  }

  protected setPrice(i: number, value: number | null): void {
    // A price above what was paid stays as typed and blocks saving with its reason.
    this.error.set(null);
    this.lines.update((ls) => ls.map((l, k) => (k === i ? { ...l, price: Math.max(0, value ?? 0) } : l)));
  }

  protected returnAll(): void {
    this.lines.update((ls) => ls.map((l) => ({ ...l, quantity: l.available ?? 0 })));
  }

  protected async save(exchange: boolean): Promise<void> {
    const sale = this.sale();
    if (!sale || this.busy()) return;
    const blocker = returnBlocker(this.lines(), { free: false, mayReturnUnlinked: true, refundMethod: this.method(), fund: this.fund() });
    if (blocker) return void this.error.set(blocker);
    this.error.set(null);
    const payload = buildReturnDocument({
      sale: sale.serverId, saleClientUuid: sale.id === null ? sale.clientUuid : null, client: sale.client, refundMethod: this.method(), fund: this.fund(),
      reason: this.reason(), note: this.note(),
    }, this.lines().map((l) => ({ ...l, discount: 0 })), sale.decimals, { withNames: true });
    try {
      const saved = await this.saving.save({
        payload, action: 'الإرجاع', fundName: this.funds().find((f) => String(f.id) === this.fund())?.name ?? null, fallbackError: POS_RETURN_TEXTS.failed,
      });
      if (!saved) return;
      const amount = toThousandthsOr(saved['total_amount'], this.total());
      if (saved['is_offline'] === true) this.notices.show('success', `حُفظ المرتجع على الجهاز بقيمة ${moneyToText(amount, this.decimals())}`, 'سيُرفع تلقائياً عند عودة الاتصال');
      else this.notices.success(`تم تسجيل المرتجع ${shownSerial(saved)} بقيمة ${moneyToText(amount, this.decimals())}`);
      this.ref.close({
        saved, exchange: exchange ? {
          returnId: String(saved['id']), serial: shownSerial(saved), amount, method: this.method(), client: sale.client, decimals: sale.decimals,
        } : null,
      });
    } catch (error) {
      this.sounds.play('error');
      this.error.set(error instanceof ReturnSaveError ? error.message : POS_RETURN_TEXTS.failed);
    }
  }
}
