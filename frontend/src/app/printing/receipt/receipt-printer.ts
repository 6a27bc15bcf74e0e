import { DOCUMENT } from '@angular/common';
import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { MoneyDecimals, invoiceDecimals } from '../../core/money';
import { AuthService } from '../../core/session/auth.service';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { silent } from '../../core/session/request-options';
import { isOfflineToken } from '../../core/session/user';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { DESKTOP_NATIVE_INVOKE, NativeInvoke, resolveNativeInvoke } from '../../core/platform/native-invoke';
import { CashAuditPayload } from '../../domain/shifts/cash-audit/cash-audit-layout';
import { CashAuditPart } from '../pdf/documents/cash-audit-documents';
import { DocumentPrinter } from '../pdf/document-printer';
import { QrImages } from '../pdf/qr-images';
import { PrintPreferences } from '../print-preferences';
import { PROFORMA_HTML_TITLE, ProformaDraft, proformaReceiptOf, proformaSaleOf } from './proforma';
import { ProformaPrintLog } from './proforma-log';
import { drawerPulseBytes } from './escpos';
import { copiedStyles, elementPage } from './print-element';
import { printInIframe } from './print-frame';
import { buildEscPosReceiptBytes } from './receipt-bytes';
import { HtmlReceiptBranding, receiptHtml } from './receipt-html';
import { RECEIPT_FONT_FAMILY } from './receipt-raster';
import { BalanceRow, PaperWidth, ReceiptRecord } from './receipt-record';
import { PrintableSale, PrintableSaleItem, canMarkPrinted, saleDocumentRecord, saleReceipt } from './sale-receipt';
import { SerialPrinter } from './serial-printer';

export interface NetworkTestResult {
  ok: boolean;
  error: string;
}

function errorText(error: unknown): string {
  return typeof error === 'string' ? error : error instanceof Error ? error.message : '';
}

/** The receipt roads, the cash drawer and the printer list; every print answers true or false and never throws. */
@Injectable({ providedIn: 'root' })
export class ReceiptPrinter {
  private readonly doc = inject(DOCUMENT);
  private readonly http = inject(HttpClient);
  private readonly prefs = inject(PrintPreferences);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  private readonly auth = inject(AuthService);
  private readonly serial = inject(SerialPrinter);
  private readonly injectedInvoke = inject(DESKTOP_NATIVE_INVOKE);
  private readonly documents = inject(DocumentPrinter);
  private readonly qr = inject(QrImages);
  private readonly proformas = inject(ProformaPrintLog);
  private fonts: Promise<void> | null = null;

  private invoke(): NativeInvoke | null {
    return resolveNativeInvoke(this.injectedInvoke);
  }

  branding(): HtmlReceiptBranding {
    const s = this.settings.settings();
    const t = s.printTemplate;
    const text = (key: string) => (typeof t[key] === 'string' ? (t[key] as string) : '');
    const brand = t['brand'] as Record<string, unknown> | undefined;
    return {
      storeName: s.name,
      regional: s.regional,
      phone: text('phone'),
      address: text('address'),
      footerNote: text('print_footer_note') || 'شكراً لتعاملكم معنا',
      showLogo: t['receipt_show_logo'] !== false,
      logoThermal: s.printAssets?.logo_thermal ?? null,
      poweredBy: typeof brand?.['powered_by'] === 'string' ? brand['powered_by'] : '',
      origin: this.doc.defaultView?.location?.origin ?? '',
    };
  }

  /** Loads the Arabic and Latin faces of the receipt font before the first drawing; a failure is retried next time. */
  ensureCanvasFonts(): Promise<void> {
    const fonts = (this.doc as Document & { fonts?: FontFaceSet }).fonts;
    if (!fonts?.load) return Promise.resolve();
    this.fonts ??= Promise.all([`14px ${RECEIPT_FONT_FAMILY}`, `bold 14px ${RECEIPT_FONT_FAMILY}`].map((f) => fonts.load(f, 'عربي 0123')))
      .then(() => undefined)
      .catch(() => { this.fonts = null; });
    return this.fonts;
  }

  async receiptBytes(receipt: ReceiptRecord, paper: PaperWidth = this.prefs.receiptPaperWidth()): Promise<Uint8Array | null> {
    await this.ensureCanvasFonts();
    try {
      return buildEscPosReceiptBytes(this.doc, receipt, paper, this.branding());
    } catch {
      return null;
    }
  }

  private async send(command: 'print_escpos_tcp' | 'print_escpos_raw', args: Record<string, unknown>, failure: string): Promise<string | null> {
    const invoke = this.invoke();
    if (!invoke) return 'no-desktop';
    try {
      await invoke(command, args);
      return null;
    } catch (error) {
      console.error(failure, errorText(error));
      return errorText(error) || failure;
    }
  }

  async printDesktopEscPosTcp(receipt: ReceiptRecord, paper?: PaperWidth, host = this.prefs.networkPrinterHost(), port = this.prefs.networkPrinterPort()): Promise<boolean> {
    if (!this.invoke() || !host.trim()) return false;
    const bytes = await this.receiptBytes(receipt, paper);
    if (!bytes) return false;
    return (await this.send('print_escpos_tcp', { host: host.trim(), port, data: Array.from(bytes) }, 'فشلت الطباعة المباشرة عبر طابعة الشبكة')) === null;
  }

  async printDesktopEscPosRaw(receipt: ReceiptRecord, paper?: PaperWidth, printerName = this.prefs.desktopPrinterName()): Promise<boolean> {
    if (!this.invoke() || !printerName.trim()) return false;
    const bytes = await this.receiptBytes(receipt, paper);
    if (!bytes) return false;
    return (await this.send('print_escpos_raw', { printerName: printerName.trim(), data: Array.from(bytes) }, 'فشلت الطباعة المباشرة عبر طابعة النظام')) === null;
  }

  async printDirectEscPos(receipt: ReceiptRecord, paper?: PaperWidth): Promise<boolean> {
    if (!this.serial.isWebSerialSupported()) return false;
    const bytes = await this.receiptBytes(receipt, paper);
    return !!bytes && this.serial.write(bytes, this.prefs.serialBaudRate());
  }

  async testNetworkPrinter(receipt: ReceiptRecord, paper?: PaperWidth): Promise<NetworkTestResult> {
    if (!this.invoke()) return { ok: false, error: 'الطباعة المباشرة عبر الشبكة متاحة داخل تطبيق سطح المكتب «كستو».' };
    const host = this.prefs.networkPrinterHost().trim();
    if (!host) return { ok: false, error: 'أدخل عنوان طابعة الشبكة أولاً.' };
    const bytes = await this.receiptBytes(receipt, paper);
    if (!bytes) return { ok: false, error: 'تعذّر تجهيز بيانات الإيصال للطباعة.' };
    const failed = await this.send('print_escpos_tcp', { host, port: this.prefs.networkPrinterPort(), data: Array.from(bytes) }, 'تعذّر الاتصال بطابعة الشبكة');
    return failed === null ? { ok: true, error: '' } : { ok: false, error: failed || 'تعذّر الاتصال بطابعة الشبكة' };
  }

  /** The drawer pulse alone: network printer, else (or after its failure) the system printer, then a serial port. */
  async openCashDrawer(): Promise<boolean> {
    const data = Array.from(drawerPulseBytes());
    if (this.invoke()) {
      const host = this.prefs.networkPrinterHost().trim();
      if (host && (await this.send('print_escpos_tcp', { host, port: this.prefs.networkPrinterPort(), data }, 'تعذّر فتح درج النقد عبر طابعة الشبكة')) === null) return true;
      const name = this.prefs.desktopPrinterName().trim();
      if (name && (await this.send('print_escpos_raw', { printerName: name, data }, 'تعذّر فتح درج النقد عبر طابعة النظام')) === null) return true;
    }
    return this.serial.isWebSerialSupported() && this.serial.write(Uint8Array.from(data), this.prefs.serialBaudRate());
  }

  async listSystemPrinters(): Promise<string[]> {
    const invoke = this.invoke();
    if (!invoke) return [];
    try {
      const list = await invoke<unknown>('list_system_printers');
      return Array.isArray(list) ? list.filter((p): p is string => typeof p === 'string' && p.trim() !== '') : [];
    } catch {
      return [];
    }
  }

  /** The HTML receipt in the hidden frame's print dialog. */
  printReceipt(receipt: ReceiptRecord, paper: PaperWidth = this.prefs.receiptPaperWidth(), title?: string): Promise<boolean> {
    return printInIframe(this.doc, receiptHtml(receipt, paper, this.branding(), { title }));
  }

  /**
   * The receipt roads in order: network printer (its failure never falls to
   * the system printer), the system printer raw, Web Serial, the HTML
   * receipt when there are kitchen lines, else the document hand-over.
   */
  async printReceiptRoads(receipt: ReceiptRecord, paper: PaperWidth, handOver?: () => Promise<boolean>): Promise<boolean> {
    if (this.invoke()) {
      if (this.prefs.networkPrinterHost()) {
        if (await this.printDesktopEscPosTcp(receipt, paper)) return true;
      } else if (this.prefs.directSerialPrint() && this.prefs.desktopPrinterName()) {
        if (await this.printDesktopEscPosRaw(receipt, paper)) return true;
      }
    }
    if (this.prefs.directSerialPrint() && this.serial.isWebSerialSupported()) {
      if (await this.printDirectEscPos(receipt, paper)) return true;
    }
    if (receipt.kitchenItems?.length || !handOver) return this.printReceipt(receipt, paper);
    return handOver();
  }

  /**
   * Prints a sale; a sale that no printer took goes to its PDF document. It
   * is reported printed only once a road has printed or handed it over.
   */
  async printSale(sale: PrintableSale, items: readonly PrintableSaleItem[], clientName?: string | null,
    paper: PaperWidth = this.prefs.receiptPaperWidth(), handOver?: () => Promise<boolean>): Promise<boolean> {
    const user = this.auth.currentUser();
    const receipt = saleReceipt(sale, items, clientName, {
      decimals: invoiceDecimals({ invoiceCurrency: sale.currency, shopDecimals: this.settings.shopDecimals() }),
      cashierFallback: user?.full_name || user?.username,
    });
    const toDocument = handOver ?? (() => this.documents.printSaleDocument(saleDocumentRecord(sale, receipt)).catch((error: unknown) => {
      console.error('تعذّرت طباعة الفاتورة', errorText(error));
      return false;
    }));
    const printed = await this.printReceiptRoads(receipt, paper, toDocument);
    if (printed) await this.markSalePrinted(sale);
    return printed;
  }

  /**
   * A draft printed for the client as a proforma: logged first (online the
   * server gives its reference, offline a provisional one) and printed with
   * that reference. Answers whether it was printed; never throws.
   */
  async printProforma(draft: ProformaDraft, cashierName: string, draftId: string | number | null): Promise<boolean> {
    try {
      const sale = proformaSaleOf(draft, cashierName, this.draftDecimals(draft));
      const reference = await this.proformas.stamp({ ...sale, total: sale['amount'] }, draftId, 'printed');
      return await this.documents.proforma(sale, reference);
    } catch (error) {
      console.error('تعذّرت طباعة الفاتورة المبدئية', errorText(error));
      return false;
    }
  }

  /**
   * The proforma of a draft as an 80 mm HTML receipt page, with the client's
   * balance rows when known; amounts at the invoice's decimals (the draft's
   * currency, else the shop's, unless the caller knows them).
   */
  proformaHtml(
    draft: ProformaDraft, reference: string, cashierName: string, balanceRows: readonly BalanceRow[] | null = null, decimals: MoneyDecimals = this.draftDecimals(draft),
  ): string {
    const receipt = proformaReceiptOf(draft, reference, cashierName, balanceRows, decimals);
    return receiptHtml(receipt, '80mm', this.branding(), { title: PROFORMA_HTML_TITLE, hideZeroSubtotal: true });
  }

  private draftDecimals(draft: ProformaDraft): MoneyDecimals {
    return invoiceDecimals({ invoiceCurrency: draft.currency_code ?? null, shopDecimals: this.settings.shopDecimals() });
  }

  /** Prints a screen element with the shop's foot; the QR image is made before printing. */
  async printElement(element: HTMLElement, kind: string, title: string): Promise<boolean> {
    const template = this.settings.settings().printTemplate;
    const qrImage = template['print_show_qr'] !== false ? await this.qr.prepare(this.settings.brandQrUrl(kind)) : null;
    return printInIframe(this.doc, elementPage(element, copiedStyles(this.doc), {
      title, format: this.prefs.documentPrinter(), paper: this.prefs.receiptPaperWidth(), poweredBy: this.branding().poweredBy ?? '', qrImage,
    }));
  }

  /** A purchase in the format the device prints invoices in. */
  printPurchase(purchase: Record<string, unknown>): Promise<boolean> {
    return this.documents.isA4() ? this.documents.purchaseInvoice(purchase) : this.documents.purchaseReceipt(purchase);
  }

  printShiftReport(shift: Record<string, unknown>): Promise<boolean> {
    return this.documents.shiftThermalReport(shift);
  }

  printCashAuditThermal(audit: CashAuditPayload, part: CashAuditPart = 'all'): Promise<boolean> {
    return this.documents.cashAuditThermal(audit, part);
  }

  printCashAuditA4(audit: CashAuditPayload): Promise<boolean> {
    return this.documents.cashAuditA4(audit);
  }

  printKitchenTicket(ticket: Record<string, unknown>): Promise<boolean> {
    return this.documents.kitchenTicket(ticket);
  }

  printPreBill(order: Record<string, unknown>): Promise<boolean> {
    return this.documents.preBill(order);
  }

  async markSalePrinted(sale: PrintableSale): Promise<void> {
    if (!canMarkPrinted(sale, { online: this.reach.isOnline(), offlineSession: isOfflineToken(this.auth.getToken()) })) return;
    try {
      await firstValueFrom(this.http.post(apiUrl(API_PREFIX, `sales/${encodeURIComponent(String(sale.id))}/mark-printed/`), {}, { context: silent() }));
    } catch {
      /* the server learns of it next time; printing went on */
    }
  }
}
