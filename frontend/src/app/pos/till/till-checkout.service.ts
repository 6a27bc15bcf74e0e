import { DestroyRef, Injectable, inject, signal } from '@angular/core';
import { toObservable } from '@angular/core/rxjs-interop';
import { Router } from '@angular/router';
import { defer, filter, firstValueFrom, map, merge, timer } from 'rxjs';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { Title } from '@angular/platform-browser';
import { ReachabilityService } from '../../core/session/reachability.service';
import { OfflineSyncService } from '../../offline/sync/drain/offline-sync.service';
import { MoneyDecimals, Thousandths, moneyToNumber, moneyToText } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { PaymentLine } from '../../domain/payment/payment-line';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { checkCheckout } from '../sales/checkout-check';
import { saleDisplayNumber } from '../sales/display-number';
import { buildSalePayload } from '../../domain/sales/sale-payload';
import { SaleRecord, SaleService } from '../../domain/sales/sale.service';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { TillClient, TillClients } from '../../domain/clients/till-clients';
import { TillSalePrinting } from '../../printing/receipt/till-sale-printing';
import { TillPharmacyService } from '../pharmacy/till-pharmacy.service';
import { ConfirmService } from '../../core/notices/confirm.service';
import { ShiftService } from '../../domain/shifts/shift.service';
import { SurplusVoucher } from '../payment/mixed-allocation';
import { saleConfirmation } from '../sales/sale-confirmation';
import { SurplusVoucherPoster } from './surplus-vouchers';
import { CartLine } from '../../domain/cart/cart-line';
import { fromNumber, toThousandthsOr } from '../../core/money';
import { AuthService } from '../../core/session/auth.service';
import { clientPriceQuestion, unsavedClientPrices } from '../sales/client-price-save';

/** The step a sale of a shared draft takes first (the draft still open and approvable) and after. */
export interface SaleDraftStep {
  before(): Promise<{ go: boolean; draft: string | null }>;
  after(): void;
}

export interface CompletedSale {
  number: string;
  total: string;
  client: string;
  offline: boolean;
  itemCount: number;
  record: SaleRecord;
  /** The lines as sold, so a cancel can put the stock back. */
  lines: readonly CartLine[];
  cancelled?: boolean;
}

/** What a payment dialog hands to the sale besides its lines. */
export interface SaleExtras {
  /** A mixed payment's surplus kept on the client's account. */
  vouchers?: readonly SurplusVoucher[];
  /** The clearing dialog's receipt picture. */
  receiptImage?: File | null;
  /** Cash received and change given, as the confirmation shows them. */
  received?: Thousandths;
  change?: Thousandths;
  /** Each clearing supplier's name (else its account's) by the supplier's id, as the confirmation names the parts. */
  clearingNames?: Readonly<Record<string, string>>;
  /** A "pay and print" key: the receipt prints whatever the automatic setting. */
  print?: boolean;
  /** A sale on medical insurance: the company's client account, the claim, and the patient as the recipient. */
  insurance?: { client: TillClient; claim: Record<string, unknown>; patientName: string };
}

const PILL_MS = 30_000;

/**
 * The saved sale as its receipt reads it: the cash received and the change
 * (which the sale does not carry), and for a client's sale the balance the
 * client stood at before it, for the receipt's balance block.
 */
export function printedRecord(record: SaleRecord, extras: SaleExtras, client: TillClient | null): SaleRecord {
  const out: SaleRecord = { ...record };
  if ((extras.change ?? 0) > 0 && extras.received !== undefined) {
    out['received_amount'] = moneyToNumber(extras.received);
    out['change_amount'] = moneyToNumber(extras.change!);
  }
  if (client && client.balance !== undefined && Number.isFinite(Number(client.balance))) out['client_balance_before'] = client.balance;
  return out;
}
/** How long a sale written on the device waits for its send before the cashier hears it is kept there. */
const SEND_WAIT_MS = 5_000;

/** Lines that pay only by clearing (or no lines on a clearing sale): such a sale needs no open shift. */
export function isPureClearing(paymentType: string, payments: readonly PaymentLine[]): boolean {
  const positive = payments.filter((p) => Number(p.amount) > 0);
  return positive.length ? positive.every((p) => p.method === 'clearing') : paymentType === 'clearing';
}

/** The server's reason for refusing a sale: `error`, else the first text of the body, else the default. */
export function saleErrorText(error: unknown): string {
  const e = error as { error?: unknown; message?: unknown; status?: unknown };
  const body = e?.error;
  if (body && typeof body === 'object') {
    const b = body as Record<string, unknown>;
    if (typeof b['error'] === 'string' && b['error']) return b['error'];
    for (const v of Object.values(b)) {
      if (typeof v === 'string' && v) return v;
      if (Array.isArray(v) && typeof v[0] === 'string') return v[0];
    }
  }
  if (error instanceof Error && error.name === 'OfflineWriteError' && error.message) return error.message;
  return 'فشل حفظ الفاتورة';
}

/**
 * Completing a sale from the till: the checkout check, the payload, the
 * save, and what follows. One sale per cart: `busy` is set before anything
 * waits, so a double click, Enter with a click or a repeated key make one
 * request (or one job).
 */
@Injectable({ providedIn: 'root' })
export class TillCheckout {
  private readonly cart = inject(PosCartService);
  private readonly payment = inject(PosPaymentService);
  private readonly sales = inject(SaleService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly sounds = inject(SoundService);
  private readonly catalog = inject(PosCatalogService);
  private readonly clients = inject(TillClients);
  private readonly printing = inject(TillSalePrinting);
  private readonly confirm = inject(ConfirmService);
  private readonly pharmacy = inject(TillPharmacyService);
  private readonly shifts = inject(ShiftService);
  private readonly vouchers = inject(SurplusVoucherPoster);
  private readonly auth = inject(AuthService);
  private readonly title = inject(Title);
  /** The cashier's answer to saving the client's prices, for this cart and client until the sale is done. */
  private priceAnswer: { key: string; save: boolean } | null = null;

  private readonly reach = inject(ReachabilityService);
  private readonly sync = inject(OfflineSyncService);
  private readonly router = inject(Router);
  private readonly online$ = toObservable(this.reach.isOnline);
  private readonly db = inject(LOCAL_DATABASE);

  readonly busy = signal(false);
  /** Filled by the shared drafts; a cart without a draft passes. */
  draftStep: SaleDraftStep = { before: async () => ({ go: true, draft: null }), after: () => undefined };
  readonly selectedClient = signal<TillClient | null>(null);
  readonly lastSale = signal<CompletedSale | null>(null);
  /** The last-transaction pill, shown for a while after each sale. */
  readonly pillVisible = signal(false);
  private pillTimer: ReturnType<typeof setTimeout> | null = null;

  constructor() {
    // A sale saved on the device takes the server's id and number once the outbox has sent it.
    const sent = this.sync.jobSent$.subscribe(({ job, record }) => {
      const last = this.lastSale();
      if (job.type !== 'sale' || !last || last.record['client_uuid'] !== job.client_uuid || !record || typeof record !== 'object') return;
      const server = record as SaleRecord;
      this.lastSale.set({ ...last, number: saleDisplayNumber(server), total: String(server['final_total'] ?? last.total), offline: false, record: { ...last.record, ...server } });
    });
    // A sale the server refused after it was saved here: the cashier is told, and can open the waiting operations.
    const rejected = this.sync.jobRejected$.subscribe(({ job, error }) => {
      if (job.type !== 'sale') return;
      const amount = String(job.payload['amount'] ?? '');
      this.notices.show('error', `رُفضت فاتورة ${amount} بعد الحفظ`, `${error} — افتح «العمليات بالانتظار» لإعادتها أو حذفها`, 12_000,
        { action: { label: 'العمليات بالانتظار', run: () => void this.router.navigate(['/sync']) } });
    });
    inject(DestroyRef).onDestroy(() => {
      sent.unsubscribe();
      rejected.unsubscribe();
    });
  }

  decimals(): MoneyDecimals {
    return this.cart.activeInvoiceDecimals();
  }

  text(t: Thousandths): string {
    return moneyToText(t, this.decimals());
  }

  /** The sale's client (null: a walk-in): the page title names it and the client's price book is installed. */
  async selectClient(client: TillClient | null): Promise<void> {
    if (client) this.clients.remember(client);
    // Lines already in the cart keep their prices; the client's book prices what is added next.
    const reprice = this.cart.selectedItems().length === 0;
    this.selectedClient.set(client);
    this.title.setTitle(client ? `${client.name} — كستو` : 'نقاط البيع — كستو');
    const book = await this.clients.priceBook(client);
    if (book !== 'stale') this.cart.setClientPrices(book, reprice);
  }

  /** The check before any payment dialog: an error text, or null. */
  precheck(paymentType: string): string | null {
    const t = this.cart.totals();
    const r = checkCheckout({
      lines: this.cart.selectedItems(), subtotal: t.subtotal, discount: Math.round(this.cart.saleDiscount() * 1000), grandTotal: t.grandTotal,
      miscellaneousAmount: Math.round((this.cart.miscellaneousAmount() ?? 0) * 1000), paymentType, payments: [],
      client: this.selectedClient(), funds: this.payment.funds(), enabledMethods: [], formatAmount: (x) => this.text(x),
    });
    const codes = r.errors.map((e) => e.code);
    if (codes.includes('empty_cart')) return 'الرجاء إضافة أصناف إلى السلة أولاً';
    if (codes.includes('non_positive_total') || codes.includes('discount_exceeds_subtotal')) return 'لا يمكن إتمام بيع بقيمة صفر — راجع الخصم أو أسعار الأصناف';
    if (paymentType === 'credit' && !this.selectedClient()) return 'البيع الآجل يتطلب اختيار زبون أولاً';
    return null;
  }

  /** Saves the sale with these payment lines; answers the completed sale, or null when it was refused or already running. */
  async finalizeSale(paymentType: string, payments: PaymentLine[], extras: SaleExtras = {}): Promise<CompletedSale | null> {
    if (this.busy() || this.confirm.request()) return null;
    if (!isPureClearing(paymentType, payments) && this.shifts.gateActive()) {
      this.notices.error('يرجى فتح وردية أولاً للمتابعة');
      return null;
    }
    this.busy.set(true);
    try {
      return await this.complete(paymentType, payments, extras);
    } finally {
      this.busy.set(false);
    }
  }

  private async complete(paymentType: string, payments: PaymentLine[], extras: SaleExtras): Promise<CompletedSale | null> {
    const t = this.cart.totals();
    const d = this.decimals();
    const insurance = extras.insurance ?? null;
    if (insurance) paymentType = 'mixed';
    const client = insurance?.client ?? this.selectedClient();
    const check = checkCheckout({
      lines: this.cart.selectedItems(), subtotal: t.subtotal, discount: Math.round(this.cart.saleDiscount() * 1000), grandTotal: t.grandTotal,
      miscellaneousAmount: Math.round((this.cart.miscellaneousAmount() ?? 0) * 1000), paymentType, payments,
      client, funds: this.payment.funds(), enabledMethods: [], formatAmount: (x) => this.text(x),
    });
    const codes = check.errors.map((e) => e.code);
    if (codes.includes('non_positive_total') || codes.includes('discount_exceeds_subtotal') || codes.includes('empty_cart')) {
      this.notices.error('مبلغ الفاتورة فارغ');
      return null;
    }
    if (codes.includes('credit_client_required')) {
      this.notices.error('البيع الآجل يتطلب اختيار زبون أولاً');
      return null;
    }
    const s = this.settings.settings();
    if (client && s.requireInvoiceRecipient && !(insurance?.patientName || this.payment.salePurchaser().trim())) {
      this.notices.error('اسم المستلم إلزامي للفاتورة على الحساب بحسب سياسة المتجر');
      return null;
    }
    if (client && s.requireInvoiceNotes && !this.payment.saleNote().trim()) {
      this.notices.error('الملاحظات إلزامية للفاتورة على الحساب بحسب سياسة المتجر');
      return null;
    }
    const savePrices = insurance ? false : await this.clientPricesAnswer();
    if (savePrices === null) return null;
    const rx = await this.pharmacy.beforeSale(this.cart.selectedItems());
    if (!rx.go) return null;
    const step = await this.draftStep.before();
    if (!step.go) return null;
    const lines = this.cart.selectedItems();
    const payload = buildSalePayload({
      clientId: client?.id ?? null, clientName: client?.name, grandTotal: t.grandTotal, discount: Math.round(this.cart.saleDiscount() * 1000),
      rounding: t.rounding, decimals: d, paymentType, payments, lines, miscellaneousAmount: this.cart.miscellaneousAmount(),
      note: this.payment.saleNote(), internalNote: this.payment.saleInternalNote(), recipient: insurance?.patientName || this.payment.salePurchaser().trim(),
      recipientRequired: s.requireInvoiceRecipient, openedAt: this.cart.openedAt(),
    });
    if (insurance) payload['insurance_claim'] = insurance.claim;
    if (rx.controlled) payload['controlled_drugs'] = rx.controlled;
    if (s.confirmSales && !insurance && !(await this.confirmed(payments, extras))) {
      this.priceAnswer = null;
      return null;
    }
    if (savePrices) payload['save_client_prices'] = true;
    if (extras.receiptImage) payload['clearing_receipt_image'] = extras.receiptImage;
    if (step.draft) payload['draft'] = step.draft;
    let record: SaleRecord;
    try {
      record = await this.sales.createSale(payload);
    } catch (error) {
      this.sounds.play('error');
      this.notices.error(saleErrorText(error));
      return null;
    }
    this.pharmacy.reset();
    const offline = record['is_offline'] === true;
    const number = saleDisplayNumber(record);
    record['invoice_number'] = number;
    if (!offline) this.toldSaved(number);
    else if (!this.reach.isOnline()) this.toldKeptOnDevice();
    // Written on the device while the server seemed there: what its send comes to decides what the cashier hears.
    else void this.serverOutcome(record).then((o) => (o.kind === 'sent' ? this.toldSaved(o.number) : o.kind === 'device' ? this.toldKeptOnDevice() : undefined));
    // The receipt prints beside the rest: a slow printer or dialog never holds the till.
    void this.printing.afterSale({ record: printedRecord(record, extras, client), lines, clientName: client?.name ?? null, requested: extras.print });
    if (client && !insurance && check.creditAmount > 0) {
      this.clients.addToBalance(client.id, moneyToNumber(check.creditAmount));
      this.selectedClient.set(this.clients.clients().find((c) => String(c.id) === String(client.id)) ?? client);
    }
    if (client && extras.vouchers?.length) void this.postVouchers(client, extras.vouchers, String(record['sale_date'] ?? new Date().toISOString()));
    const done: CompletedSale = {
      number, total: String(record['final_total'] ?? payload['amount']), client: client?.name ?? 'زبون نقدي', offline,
      itemCount: lines.length, record, lines,
    };
    this.lastSale.set(done);
    this.priceAnswer = null;
    this.showPill();
    this.draftStep.after();
    this.catalog.lowerStock(lines);
    this.cart.clearCart();
    this.payment.resetPaymentForm();
    return done;
  }

  private toldSaved(number: string): void {
    this.sounds.play('saved');
    this.notices.success(`تم حفظ الفاتورة ${number}`);
  }

  private toldKeptOnDevice(): void {
    this.sounds.play('offline');
    this.notices.show('info', 'الفاتورة محفوظة على الجهاز', 'لا يوجد اتصال — ستُرفع تلقائياً فور عودته', 5_500);
  }

  /**
   * What became of a sale written on the device while online: sent (with the
   * server's number), refused (its own notice tells), or left on the device
   * (its send failed, the connection went, or no answer within SEND_WAIT_MS).
   */
  private serverOutcome(record: SaleRecord): Promise<{ kind: 'sent'; number: string } | { kind: 'device' | 'rejected' }> {
    const uuid = record['client_uuid'];
    const jobId = Number(String(record['id'] ?? '').replace(/^offline-/, ''));
    return firstValueFrom(merge(
      this.sync.jobSent$.pipe(filter((s) => s.job.type === 'sale' && s.job.client_uuid === uuid),
        map((s) => ({ kind: 'sent' as const, number: s.record && typeof s.record === 'object' ? saleDisplayNumber(s.record as SaleRecord) : saleDisplayNumber(record) }))),
      this.sync.jobRejected$.pipe(filter((f) => f.job.client_uuid === uuid), map(() => ({ kind: 'rejected' as const }))),
      // A send that failed on the network; one put off behind a running drain may still go within the wait.
      this.sync.jobFlushed$.pipe(filter((f) => f.jobId === jobId && f.outcome.outcome === 'deferred' && !!f.outcome.error), map(() => ({ kind: 'device' as const }))),
      this.online$.pipe(filter((online) => !online), map(() => ({ kind: 'device' as const }))),
      timer(SEND_WAIT_MS).pipe(map(() => ({ kind: 'device' as const }))),
      // Its send may have ended before this listened: a job gone from the outbox was sent, a failed one refused.
      defer(() => this.db.offlineQueue.get(jobId).catch(() => null)).pipe(
        filter((job) => job === undefined || job?.status === 'failed'),
        map((job) => (job ? { kind: 'rejected' as const } : { kind: 'sent' as const, number: saleDisplayNumber(record) }))),
    ));
  }

  /**
   * Under the "ask" save policy: whether this sale's changed prices become
   * the client's own (null when the cashier went back). Asked once per cart
   * and client; the answer holds until the sale is done.
   */
  private async clientPricesAnswer(): Promise<boolean | null> {
    const client = this.selectedClient();
    const policy = this.settings.settings().clientPricePolicy;
    if (!client || !policy.enabled || policy.save !== 'ask' || !this.auth.can('clients.special_prices')) return false;
    const changed = unsavedClientPrices(this.cart.selectedItems(), this.cart.clientPrices());
    if (!changed.length) return false;
    const key = `${this.cart.openedAt()}|${client.id}`;
    if (this.priceAnswer?.key === key) return this.priceAnswer.save;
    const answer = await this.confirm.ask({ ...clientPriceQuestion(changed, client.name, this.decimals()), type: 'info' });
    if (answer.choice === 'cancel') return null;
    this.priceAnswer = { key, save: answer.choice === 'confirm' };
    return this.priceAnswer.save;
  }

  /** The sale confirmation, when the shop asks for one; true to go on. */
  private async confirmed(payments: readonly PaymentLine[], extras: SaleExtras): Promise<boolean> {
    const client = this.selectedClient();
    const funds = this.payment.funds();
    const fundName = (l: PaymentLine) => {
      if (l.method === 'clearing') return extras.clearingNames?.[String(l.clearing_supplier)] ?? null;
      return funds.find((f) => String(f.id) === String(l.fund))?.name ?? null;
    };
    const answer = await this.confirm.ask(saleConfirmation({
      total: this.cart.totals().grandTotal,
      lines: this.cart.selectedItems().map((l) => ({ name: l.product_name, quantity: l.quantity, unit: l.unit_name, total: fromNumber(l.total_price + (l.amount_adjustment ?? 0)) })),
      client: client ? { name: client.name, balance: toThousandthsOr(client.balance ?? 0) } : null,
      discount: Math.round(this.cart.saleDiscount() * 1000), payments, fundName,
      received: extras.received ?? 0, change: extras.change ?? 0,
      note: this.payment.saleNote(), internalNote: this.payment.saleInternalNote(), format: (t) => this.text(t),
    }));
    return answer.choice === 'confirm';
  }

  private async postVouchers(client: TillClient, vouchers: readonly SurplusVoucher[], date: string): Promise<void> {
    const balance = await this.vouchers.post(client.id, vouchers, date, this.decimals());
    if (balance === null) return;
    this.clients.setBalance(client.id, balance);
    if (String(this.selectedClient()?.id) === String(client.id)) this.selectedClient.update((c) => c && { ...c, balance });
  }

  private showPill(): void {
    this.pillVisible.set(true);
    if (this.pillTimer) clearTimeout(this.pillTimer);
    this.pillTimer = setTimeout(() => this.pillVisible.set(false), PILL_MS);
  }
}
