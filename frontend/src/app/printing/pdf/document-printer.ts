import { DOCUMENT } from '@angular/common';
import { Injectable, inject } from '@angular/core';
import { invoiceDecimals } from '../../core/money';
import { amountInWords } from '../../core/regional/amount-in-words';
import { CashAuditPayload } from '../../domain/shifts/cash-audit/cash-audit-layout';
import { whatsappUrl } from '../../core/regional/phone';
import { openExternalLater } from '../../core/platform/safe-url';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { DESKTOP_NATIVE_INVOKE, resolveNativeInvoke } from '../../core/platform/native-invoke';
import { PendingSyncService } from '../../offline/queue/pending-sync.service';
import { PrintPreferences } from '../print-preferences';
import { printFrame } from '../receipt/print-frame';
import { PaperWidth } from '../receipt/receipt-record';
import { accentColor } from '../settings/print-template';
import { receiptImageAsJpegDataUrl } from './attachment-image';
import { A4Options, a4Document } from './documents/a4-page';
import { CashAuditPart, cashAuditA4, cashAuditThermal } from './documents/cash-audit-documents';
import { DEFAULT_BRANDING, DocRecord, DocumentContext, money, PdfBranding, text } from './documents/document-context';
import { documentNumber } from '../preview/document-ref';
import { NO_CATEGORY, expenseSlip, expenseVoucher } from './documents/expense-documents';
import { controlledRegister } from './documents/controlled-register';
import { STOCK_REPORT_TITLES, StockReportKind, StockReportRow, stockReport } from './documents/stock-reports';
import { kitchenTicket, preBill } from './documents/kitchen-documents';
import { purchaseInvoice, purchaseReceipt } from './documents/purchase-documents';
import { saleReturnInvoice, saleReturnReceipt } from './documents/return-documents';
import { saleInvoice, saleReceipt } from './documents/sale-documents';
import { shiftThermalReport } from './documents/shift-report';
import { partyStatement } from './documents/statement-documents';
import { clientVoucherSlip, paymentVoucher } from './documents/voucher-documents';
import { DocDefinition, FontFetchError, FontFamily, FontFiles, PdfEngine, PdfGenerator } from './pdf-engine';
import { DEFAULT_PDF_NAME, RELEASE_AFTER_MS, isMobileAgent, pdfFileName, toBase64 } from './pdf-output';
import { QrImages } from './qr-images';

export interface OutputOptions {
  /** Save the PDF instead of printing it. */
  download?: boolean;
  /** Share the PDF (as a file, else a download and WhatsApp). */
  share?: boolean;
  shareAs?: 'pdf' | 'image';
  /** File name parts of a download. */
  fileParts?: string[];
  /** The share caption and the phone it goes to. */
  caption?: string;
  phone?: string | null;
}

export type ShareOutcome = 'shared' | 'whatsapp' | 'cancelled';

export const NATIVE_PDF_FAILED = 'تعذّرت الطباعة الأصلية لملف PDF، سيتم التحويل لعارض المتصفح';
const PRINT_DELAY_MS = 100;

async function loadGenerator(): Promise<PdfGenerator> {
  const mod = (await import('pdfmake/build/pdfmake')) as unknown as { default?: PdfGenerator } & PdfGenerator;
  return mod.default ?? mod;
}

/** Builds, prints, downloads and shares every PDF document of the application. */
@Injectable({ providedIn: 'root' })
export class DocumentPrinter {
  private readonly doc = inject(DOCUMENT);
  private readonly settings = inject(StoreSettingsService);
  private readonly prefs = inject(PrintPreferences);
  private readonly pending = inject(PendingSyncService);
  private readonly qr = inject(QrImages);
  private readonly injectedInvoke = inject(DESKTOP_NATIVE_INVOKE);
  readonly engine = new PdfEngine(loadGenerator, (family) => this.fetchFonts(family));

  private async fetchFonts(family: FontFamily): Promise<FontFiles> {
    const base = this.doc.baseURI || '/';
    const reply = await fetch(new URL(`assets/fonts/${family}.json`, base).toString());
    if (!reply.ok) throw new FontFetchError(reply.status);
    return (await reply.json()) as FontFiles;
  }

  isA4(): boolean {
    return this.prefs.invoicePrinter() === 'a4';
  }

  branding(qrKind: 'document' | 'receipt' | null = 'document'): PdfBranding {
    const s = this.settings.settings();
    const t = s.printTemplate;
    const str = (key: string, fallback = '') => (typeof t[key] === 'string' && (t[key] as string).trim() ? (t[key] as string) : fallback);
    const brand = t['brand'] as Record<string, unknown> | undefined;
    const showQr = t['print_show_qr'] !== false;
    return {
      ...DEFAULT_BRANDING,
      storeName: s.name || DEFAULT_BRANDING.storeName,
      phone: str('phone'), address: str('address'), taxNumber: s.taxNumber ?? '',
      footerNote: str('print_footer_note', DEFAULT_BRANDING.footerNote),
      logo: s.printAssets?.logo ?? null, logoThermal: s.printAssets?.logo_thermal ?? null,
      showLogo: t['receipt_show_logo'] !== false,
      showCertifiedLabel: t['print_show_certified_label'] === true,
      certifiedLabel: str('print_certified_label_text', DEFAULT_BRANDING.certifiedLabel),
      accent: accentColor(t['print_accent_color']),
      poweredBy: typeof brand?.['powered_by'] === 'string' ? brand['powered_by'] : '',
      qrImage: showQr && qrKind ? this.qr.image(this.settings.brandQrUrl(qrKind)) : null,
      showTaxDisclaimer: s.printShowTaxDisclaimer === true, taxDisclaimer: s.printTaxDisclaimerText ?? '',
      regional: s.regional,
    };
  }

  context(record: DocRecord | null = null, paper: PaperWidth = this.prefs.receiptPaperWidth()): DocumentContext {
    const decimals = invoiceDecimals({ invoiceCurrency: text(record, 'currency_code') || null, shopDecimals: this.settings.shopDecimals() });
    return { branding: this.branding(), now: Date.now(), paper, decimals };
  }

  // ---- documents -----------------------------------------------------------

  saleInvoice(sale: DocRecord, options: OutputOptions = {}): Promise<boolean> {
    return this.output(saleInvoice(this.context(sale), sale), { fileParts: ['فاتورة', text(sale, 'serial')], ...options });
  }

  saleReceipt(sale: DocRecord, options: OutputOptions = {}): Promise<boolean> {
    const ctx = this.context(sale, options.share ? '80mm' : undefined);
    return this.output(saleReceipt(ctx, sale), { fileParts: ['إيصال', text(sale, 'serial')], ...options });
  }

  /** A proforma in the invoice format the device prints, with its log reference. */
  proforma(sale: DocRecord, reference: string, options: OutputOptions = {}): Promise<boolean> {
    const record = { ...sale, proforma: true, proforma_ref: reference };
    return this.isA4() && !options.share ? this.saleInvoice(record, { fileParts: ['فاتورة_مبدئية', reference], ...options })
      : this.saleReceipt(record, { fileParts: ['فاتورة_مبدئية', reference], ...options });
  }

  /** A return, A4 when the device prints A4 or when it is downloaded. */
  async printSaleReturn(ret: DocRecord, options: OutputOptions = {}): Promise<boolean> {
    const a4 = this.isA4() || !!options.download;
    const ctx = this.context(ret, options.share ? '80mm' : undefined);
    // A saved return names its number `return_serial`; the documents read `serial`.
    const numbered = { ...ret, serial: documentNumber(ret) };
    const done = await this.output(a4 ? saleReturnInvoice(ctx, numbered) : saleReturnReceipt(ctx, numbered), { fileParts: ['مرتجع', numbered.serial], ...options });
    if (done && !options.download && !options.share) await this.markPrinted(ret);
    return done;
  }

  purchaseInvoice(purchase: DocRecord, options: OutputOptions = {}): Promise<boolean> {
    return this.output(purchaseInvoice(this.context(purchase), purchase), { fileParts: ['مشتريات', text(purchase, 'serial')], ...options });
  }

  purchaseReceipt(purchase: DocRecord, options: OutputOptions = {}): Promise<boolean> {
    return this.output(purchaseReceipt(this.context(purchase, options.share ? '80mm' : undefined), purchase), { fileParts: ['مشتريات', text(purchase, 'serial')], ...options });
  }

  /** An attachment image redrawn as a JPEG data address; null on any failure. */
  receiptImageAsJpegDataUrl(url: string): Promise<string | null> {
    return receiptImageAsJpegDataUrl(this.doc, url);
  }

  /** A voucher whose attachment is an address gets the image itself, or goes without it. */
  private async withImage(voucher: DocRecord): Promise<DocRecord> {
    const image = text(voucher, 'attachmentImage');
    if (!image || image.startsWith('data:image/')) return voucher;
    return { ...voucher, attachmentImage: await this.receiptImageAsJpegDataUrl(image) };
  }

  async printVoucher(given: DocRecord, options: OutputOptions = {}): Promise<boolean> {
    const voucher = await this.withImage(given);
    const def = this.isA4() ? paymentVoucher(this.context(), voucher) : clientVoucherSlip(this.context(), voucher);
    if (text(voucher, 'serial') || voucher['pendingSync'] === true) await this.markPrinted(voucher);
    return this.output(def, { fileParts: [text(voucher, 'type') === 'payment' ? 'سند_صرف' : 'سند_قبض', text(voucher, 'serial')], ...options });
  }

  async shareVoucher(given: DocRecord, phone?: string | null): Promise<ShareOutcome> {
    const pending = this.shareWindow();
    const voucher = await this.withImage(given);
    if (text(voucher, 'serial') || voucher['pendingSync'] === true) await this.markPrinted(voucher);
    const title = text(voucher, 'type') === 'payment' ? 'سند صرف' : 'سند قبض';
    const caption = [`${title} رقم ${text(voucher, 'serial') || '-'} — ${this.branding(null).storeName}`, 'المبلغ: ' + money(this.context(), voucher['amount'])].join('\n');
    return this.share(clientVoucherSlip(this.context(null, '80mm'), voucher), [title, text(voucher, 'serial')], caption, phone, pending);
  }

  /** A statement as an A4 PDF: {title, name, phone, since, balance, rows of {date, label, debit, credit, balance, detail}}. */
  statementPdf(statement: DocRecord, options: OutputOptions = {}): Promise<boolean> {
    return this.output(partyStatement(this.context(), statement), { fileParts: ['كشف_حساب', text(statement, 'name')], ...options });
  }

  shiftThermalReport(shift: DocRecord, options: OutputOptions = {}): Promise<boolean> {
    return this.output(shiftThermalReport(this.context(), shift), { fileParts: ['تقرير_الوردية', text(shift, 'id')], ...options });
  }

  /** The expense voucher record with its amount in words, in the shop's currency and decimals, when the caller gave none. */
  private withWords(expense: DocRecord): DocRecord {
    if (text(expense, 'amountInWords')) return expense;
    const amount = Math.abs(Number(expense['amount']));
    const words = Number.isFinite(amount) ? amountInWords(amount, this.settings.settings().regional.currency_code, this.settings.shopDecimals()) : '';
    return { ...expense, amountInWords: words };
  }

  /** The A4 expense voucher, printed or downloaded. */
  async expenseVoucher(expense: DocRecord, options: OutputOptions = {}): Promise<boolean> {
    const record = this.withWords(expense);
    const done = await this.output(expenseVoucher(this.context(), record),
      { fileParts: ['سند_مصروف', text(record, 'serial'), text(record, 'categoryName') || NO_CATEGORY], ...options });
    if (done && !options.download && !options.share) await this.markPrinted(record);
    return done;
  }

  /** A stock report of the stock tab: balances, a count sheet (blind or not) or what is short. */
  stockReport(kind: StockReportKind, rows: StockReportRow[], scope: string, options: OutputOptions = {}): Promise<boolean> {
    return this.output(stockReport(this.context(), kind, rows, scope), { fileParts: [STOCK_REPORT_TITLES[kind].replace(/ /g, '_')], ...options });
  }

  /** The register of controlled medicines, as listed. */
  controlledRegister(entries: DocRecord[], options: OutputOptions = {}): Promise<boolean> {
    return this.output(controlledRegister(this.context(), entries), { fileParts: ['سجل_الأدوية_المراقبة'], ...options });
  }

  /** The thermal expense slip. */
  async expenseSlip(expense: DocRecord, options: OutputOptions = {}): Promise<boolean> {
    const done = await this.output(expenseSlip(this.context(), expense), { fileParts: ['سند_مصروف', text(expense, 'serial')], ...options });
    if (done && !options.download && !options.share) await this.markPrinted(expense);
    return done;
  }

  /** The cash audit's thermal vouchers: both, or one of them. */
  cashAuditThermal(audit: CashAuditPayload, part: CashAuditPart = 'all', options: OutputOptions = {}): Promise<boolean> {
    return this.output(cashAuditThermal(this.context(), audit, part), { fileParts: ['مطابقة_السيولة', text(audit.meta, 'audit_number')], ...options });
  }

  /** The cash audit on one A4 page. */
  cashAuditA4(audit: CashAuditPayload, options: OutputOptions = {}): Promise<boolean> {
    return this.output(cashAuditA4(this.context(), audit), { fileParts: ['مطابقة_السيولة', text(audit.meta, 'audit_number')], ...options });
  }

  kitchenTicket(ticket: DocRecord, options: OutputOptions = {}): Promise<boolean> {
    return this.output(kitchenTicket(this.context(), ticket), { fileParts: ['بون', text(ticket, 'order_code')], ...options });
  }

  preBill(order: DocRecord, options: OutputOptions = {}): Promise<boolean> {
    return this.output(preBill(this.context(), order), { fileParts: ['حساب', text(order, 'order_code')], ...options });
  }

  /** Any A4 document with the shop's head and foot: reports, statements. */
  a4(options: A4Options, output: OutputOptions = {}): Promise<boolean> {
    return this.output(a4Document(this.context(), options), { fileParts: [options.title, options.reference ?? ''], ...output });
  }

  /** Prints a sale through the PDF road; it is marked printed once the PDF was handed over. */
  async printSaleDocument(sale: DocRecord): Promise<boolean> {
    const done = this.isA4() ? await this.saleInvoice(sale) : await this.saleReceipt(sale);
    if (done && sale['proforma'] !== true) await this.markPrinted(sale);
    return done;
  }

  async shareSaleReceipt(sale: DocRecord, items: DocRecord[], clientName?: string | null, phone?: string | null): Promise<ShareOutcome> {
    const pending = this.shareWindow();
    const record = { ...sale, items, client_name: clientName ?? sale['client_name'] };
    await this.markPrinted(record);
    const caption = [
      `فاتورة رقم ${text(sale, 'serial') || '-'} — ${this.branding(null).storeName}`,
      clientName ? 'الزبون: ' + clientName : '',
      'الإجمالي: ' + money(this.context(sale), sale['amount'], text(sale, 'currency_code') || null),
    ].filter(Boolean).join('\n');
    return this.share(saleReceipt(this.context(record, '80mm'), record), ['فاتورة', text(sale, 'serial')], caption, phone, pending);
  }

  async sharePurchaseDocument(purchase: DocRecord, phone: string | null, format: 'receipt' | 'invoice'): Promise<ShareOutcome> {
    const pending = this.shareWindow();
    await this.markPrinted(purchase);
    const caption = [`فاتورة مشتريات رقم ${text(purchase, 'serial') || '-'} — ${this.branding(null).storeName}`,
      'الإجمالي: ' + money(this.context(purchase), purchase['amount'])].join('\n');
    const def = format === 'invoice' ? purchaseInvoice(this.context(purchase), purchase) : purchaseReceipt(this.context(purchase, '80mm'), purchase);
    return this.share(def, ['مشتريات', text(purchase, 'serial')], caption, phone, pending);
  }

  /** Hands every reference of a printed local copy to the queue, which flags its jobs printed. */
  async markPrinted(record: DocRecord): Promise<void> {
    for (const key of ['id', 'client_uuid', 'local_receipt_number', 'serial']) {
      const value = record[key];
      if (typeof value === 'string' && value.trim()) {
        try {
          await this.pending.markPrintedLocally(value.trim());
        } catch {
          /* printing went on; the flag only hides the copy from reprint prompts */
        }
      }
    }
  }

  // ---- output roads --------------------------------------------------------

  /** Builds the PDF and prints, downloads or shares it; answers whether it was handed over. */
  async output(def: DocDefinition, options: OutputOptions = {}): Promise<boolean> {
    if (options.share) {
      const outcome = await this.share(def, options.fileParts ?? [], options.caption ?? '', options.phone, this.shareWindow());
      return outcome !== 'cancelled';
    }
    const bytes = await this.engine.build(def);
    if (options.download) {
      this.download(bytes, pdfFileName(options.fileParts ?? []));
      return true;
    }
    return this.print(bytes, String((def['info'] as Record<string, unknown> | undefined)?.['title'] ?? DEFAULT_PDF_NAME));
  }

  private view(): Window | null {
    return this.doc.defaultView;
  }

  private blobUrl(bytes: Uint8Array): string {
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/pdf' }));
    this.view()?.setTimeout(() => URL.revokeObjectURL(url), RELEASE_AFTER_MS);
    return url;
  }

  download(bytes: Uint8Array, fileName: string): void {
    const link = this.doc.createElement('a');
    link.href = this.blobUrl(bytes);
    link.download = fileName;
    link.rel = 'noopener';
    this.doc.body.appendChild(link);
    link.click();
    link.remove();
  }

  /** Native silent printing on the desktop, else the browser's print of the PDF. */
  async print(bytes: Uint8Array, title: string): Promise<boolean> {
    const agent = this.view()?.navigator.userAgent ?? '';
    const invoke = resolveNativeInvoke(this.injectedInvoke);
    if (invoke && (this.prefs.desktopSilentPrint() || agent.includes('Linux'))) {
      try {
        await invoke('print_pdf_native', { pdfBase64: toBase64(bytes), printerName: this.prefs.desktopPrinterName() || null, silent: this.prefs.desktopSilentPrint() });
        return true;
      } catch (error) {
        console.error(NATIVE_PDF_FAILED, error);
      }
    }
    if (isMobileAgent(agent)) {
      if (this.view()?.open(this.blobUrl(bytes), '_blank')) return true;
      this.download(bytes, `${title || DEFAULT_PDF_NAME}.pdf`);
      return true;
    }
    if (await this.printInFrame(bytes)) return true;
    if (this.view()?.open(this.blobUrl(bytes), '_blank')) return true;
    this.download(bytes, `${DEFAULT_PDF_NAME}.pdf`);
    return true;
  }

  private printInFrame(bytes: Uint8Array): Promise<boolean> {
    const view = this.view();
    if (!view || !this.doc.body) return Promise.resolve(false);
    const frame = this.doc.createElement('iframe');
    frame.setAttribute('aria-hidden', 'true');
    frame.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;';
    view.setTimeout(() => frame.remove(), RELEASE_AFTER_MS);
    return new Promise((resolve) => {
      frame.onload = () => view.setTimeout(() => {
        try {
          printFrame(this.doc, frame);
          resolve(true);
        } catch {
          resolve(false);
        }
      }, PRINT_DELAY_MS);
      frame.onerror = () => resolve(false);
      frame.src = this.blobUrl(bytes);
      this.doc.body.appendChild(frame);
    });
  }

  private canShareFiles(): boolean {
    const nav = this.view()?.navigator as (Navigator & { canShare?: (d: ShareData) => boolean }) | undefined;
    if (!nav?.share || !nav.canShare) return false;
    try {
      return nav.canShare({ files: [new File([''], 'x.pdf', { type: 'application/pdf' })] });
    } catch {
      return false;
    }
  }

  /** Opened on the click, before any await: the window WhatsApp may need after a share that cannot send files. */
  private shareWindow() {
    return this.canShareFiles() ? null : openExternalLater(!!resolveNativeInvoke(this.injectedInvoke));
  }

  private async share(def: DocDefinition, fileParts: string[], caption: string, phone: string | null | undefined,
    pending: ReturnType<DocumentPrinter['shareWindow']>): Promise<ShareOutcome> {
    let bytes: Uint8Array;
    try {
      bytes = await this.engine.build(def);
    } catch (error) {
      pending?.cancel();
      throw error;
    }
    const name = pdfFileName(fileParts);
    if (!pending) {
      try {
        await this.view()!.navigator.share({ files: [new File([bytes as BlobPart], name, { type: 'application/pdf' })], text: caption || undefined });
        return 'shared';
      } catch (error) {
        if (error instanceof DOMException && error.name === 'AbortError') return 'cancelled';
        throw error;
      }
    }
    this.download(bytes, name);
    if (!caption) {
      pending.cancel();
      return 'whatsapp';
    }
    const country = this.settings.settings().regional.country_code;
    pending.go(whatsappUrl(phone ?? '', caption, country));
    return 'whatsapp';
  }
}
