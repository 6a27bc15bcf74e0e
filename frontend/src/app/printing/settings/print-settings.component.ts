import { ChangeDetectionStrategy, Component, OnInit, computed, inject, signal } from '@angular/core';
import { DomSanitizer, SafeHtml } from '@angular/platform-browser';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { DESKTOP_NATIVE_INVOKE, isDesktopCapable } from '../../core/platform/native-invoke';
import { DocumentFormat, PrintPreferences, isValidPrinterHost, isValidPrinterPort } from '../print-preferences';
import { receiptHtml } from '../receipt/receipt-html';
import { ReceiptPrinter } from '../receipt/receipt-printer';
import { PaperWidth } from '../receipt/receipt-record';
import { DocumentPrinter } from '../pdf/document-printer';
import { ACCENT_PRESETS, PrintTemplateForm, SAMPLE_VOUCHER, isAccentColor, sampleReceipt, templateForm, templatePayload } from './print-template';

const HOST_ERROR = 'عنوان الشبكة غير صالح — اكتب عنواناً صحيحاً مثل 192.168.1.100 دون فراغات.';
const LRM = '\u200E';

/** settings/print: this device's printers and formats, and the shop's print template. */
@Component({
  selector: 'app-print-settings',
  templateUrl: './print-settings.component.html',
  styleUrl: './print-settings.component.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PrintSettingsComponent implements OnInit {
  protected readonly prefs = inject(PrintPreferences);
  private readonly printer = inject(ReceiptPrinter);
  private readonly documents = inject(DocumentPrinter);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  private readonly notices = inject(NoticeService);
  private readonly sanitizer = inject(DomSanitizer);
  protected readonly desktop = isDesktopCapable(inject(DESKTOP_NATIVE_INVOKE));

  protected readonly presets = ACCENT_PRESETS;
  protected readonly hostText = signal(this.prefs.networkPrinterHost());
  protected readonly portText = signal(String(this.prefs.networkPrinterPort()));
  protected readonly hostError = computed(() => {
    const h = this.hostText().trim();
    return h && !isValidPrinterHost(h) ? HOST_ERROR : '';
  });
  protected readonly printers = signal<string[]>([]);
  protected readonly printerChoices = computed(() => {
    const saved = this.prefs.desktopPrinterName();
    const listed = this.printers();
    return saved && !listed.includes(saved) ? [saved, ...listed] : listed;
  });
  protected readonly form = signal<PrintTemplateForm>(templateForm(this.settings.settings().printTemplate));
  protected readonly saving = signal(false);
  protected readonly busy = signal('');
  protected readonly preview = computed<SafeHtml>(() => {
    const f = this.form();
    const html = receiptHtml(sampleReceipt(new Date().toISOString()), this.prefs.receiptPaperWidth(), {
      ...this.printer.branding(), phone: f.phone, address: f.address, footerNote: f.print_footer_note, showLogo: f.receipt_show_logo,
    });
    return this.sanitizer.bypassSecurityTrustHtml(html);
  });

  ngOnInit(): void {
    if (!this.reach.isOnline()) {
      this.notices.warning('وضع عدم الاتصال', 'إعدادات طابعة الجهاز والاختبار متاحة، بينما يتطلب تعديل قالب المحل الاتصال بالإنترنت.');
    }
    void this.refreshPrinters();
  }

  protected setInvoicePrinter(v: DocumentFormat): void { this.prefs.setInvoicePrinter(v); }
  protected setDocumentPrinter(v: DocumentFormat): void { this.prefs.setDocumentPrinter(v); }
  protected setPaper(v: PaperWidth): void { this.prefs.setReceiptPaperWidth(v); }

  protected typeHost(value: string): void {
    this.hostText.set(value);
    this.prefs.setNetworkPrinterHost(value);
  }

  protected typePort(value: string): void {
    this.portText.set(value);
    if (isValidPrinterPort(value)) this.prefs.setNetworkPrinterPort(value);
  }

  protected leavePort(): void {
    this.portText.set(String(this.prefs.setNetworkPrinterPort(this.portText())));
  }

  async refreshPrinters(): Promise<void> {
    if (this.desktop) this.printers.set(await this.printer.listSystemPrinters());
  }

  protected async testNetwork(): Promise<void> {
    const host = this.hostText().trim();
    if (!host) return void this.notices.warning('أدخل عنوان الطابعة', 'اكتب عنوان طابعة الشبكة أولاً (مثل 192.168.1.100).');
    if (!isValidPrinterHost(host)) return void this.notices.warning('عنوان غير صالح', 'تأكّد من كتابة عنوان طابعة الشبكة بشكل صحيح دون فراغات.');
    if (!this.desktop) return void this.notices.warning('تطبيق سطح المكتب مطلوب', 'الطباعة المباشرة عبر الشبكة تعمل داخل تطبيق سطح المكتب «كستو».');
    this.busy.set('test');
    const result = await this.printer.testNetworkPrinter(sampleReceipt(new Date().toISOString()));
    this.busy.set('');
    if (result.ok) this.notices.success('تم إرسال الاختبار', 'أُرسل إيصال الاختبار إلى طابعة الشبكة بنجاح.');
    else this.notices.error('تعذّرت الطباعة عبر الشبكة', result.error || 'تأكّد من تشغيل الطابعة واتصالها بنفس الشبكة.');
  }

  protected async openDrawer(): Promise<void> {
    this.busy.set('drawer');
    const ok = await this.printer.openCashDrawer();
    this.busy.set('');
    if (ok) this.notices.success('تم فتح درج النقد', 'أُرسلت إشارة فتح الدرج إلى الطابعة بنجاح.');
    else this.notices.error('تعذّر فتح درج النقد', this.desktop
      ? 'تأكّد من ضبط عنوان طابعة الشبكة أو اختيار طابعة النظام المتصلة بالدرج.'
      : 'يتطلّب فتح درج النقد تطبيق سطح المكتب «كستو» أو طابعة متصلة بالمنفذ التسلسلي.');
  }

  protected async printSample(): Promise<void> {
    await this.printer.printReceiptRoads(sampleReceipt(new Date().toISOString()), this.prefs.receiptPaperWidth());
  }

  protected async printSampleVoucher(): Promise<void> {
    if (this.busy()) return;
    this.busy.set('voucher');
    try {
      await this.documents.printVoucher({ ...SAMPLE_VOUCHER, date: new Date().toISOString() });
    } catch (error) {
      this.notices.error('تعذّرت الطباعة', error instanceof Error ? error.message : '');
    } finally {
      this.busy.set('');
    }
  }

  protected edit<K extends keyof PrintTemplateForm>(key: K, value: PrintTemplateForm[K]): void {
    this.form.update((f) => ({ ...f, [key]: value }));
  }

  protected async save(): Promise<void> {
    if (!this.reach.isOnline()) {
      return void this.notices.warning('يلزم الاتصال بالإنترنت', 'تعديل قالب الطباعة للمحل يتطلب اتصالاً بالخادم؛ إعدادات الطابعة المحلية محفوظة على جهازك.');
    }
    if (!isAccentColor(this.form().print_accent_color)) {
      return void this.notices.warning('لون غير صالح', `اكتب اللون بصيغة ${LRM}#RRGGBB${LRM} أو اختر من الألوان الجاهزة.`);
    }
    this.saving.set(true);
    try {
      await this.settings.updatePrintSettings({ ...templatePayload(this.form()) });
      this.form.set(templateForm(this.settings.settings().printTemplate));
      this.notices.success('تم الحفظ', 'ستظهر الهوية الجديدة في كل الكشوف والفواتير.');
    } catch {
      this.notices.error('تعذّر الحفظ', 'تحقّق من الحقول وأعد المحاولة.');
    } finally {
      this.saving.set(false);
    }
  }
}
