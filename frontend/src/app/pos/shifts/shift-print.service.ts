import { DOCUMENT } from '@angular/common';
import { Injectable, inject } from '@angular/core';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { printInIframe } from '../../printing/receipt/print-frame';
import { printInNewWindow, shiftReportHtml } from './shift-report-html';
import { ShiftReport } from './shift-types';

/** The Z report's two prints: the thermal slip in the print dialog, the A4 page in its own window. */
@Injectable({ providedIn: 'root' })
export class ShiftPrintService {
  private readonly doc = inject(DOCUMENT);
  private readonly config = inject(CurrencyConfigService);
  private readonly settings = inject(StoreSettingsService);

  private format() {
    return { storeName: this.settings.settings().name ?? '', money: (v: unknown) => this.config.format(v), dateTime: (v: unknown) => this.config.formatDateTime(v) };
  }

  printThermal(report: ShiftReport): Promise<boolean> {
    return printInIframe(this.doc, shiftReportHtml(report, 'thermal', this.format()));
  }

  /** Must run in the click itself; answers the refusal text of a blocked window. */
  printA4(report: ShiftReport): string | null {
    const win = this.doc.defaultView;
    return win ? printInNewWindow(win, shiftReportHtml(report, 'a4', this.format())) : 'تعذّرت الطباعة';
  }
}
