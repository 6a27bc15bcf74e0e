import { DOCUMENT } from '@angular/common';
import { Injectable, inject } from '@angular/core';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { ReceiptPrinter } from '../../printing/receipt/receipt-printer';
import { reportTotals } from '../../domain/shifts/local-shift-report';
import { printInNewWindow, shiftReportHtml } from './shift-report-html';
import { ShiftReport } from '../../domain/shifts/shift-types';

const present = (v: unknown) => v !== null && v !== undefined && v !== '';

/**
 * The Z report as the thermal shift report reads it. Figures the shop hides
 * from the cashier stay off the paper: no expected cash when the figures are
 * hidden, no difference when the variance is.
 */
export function zReportRecord(report: ShiftReport): Record<string, unknown> {
  const t = reportTotals(report);
  const s = report.shift;
  const hidden = report.figures_hidden === true || s.figures_hidden === true;
  const counted = present(t.counted_cash) ? t.counted_cash : s.counted_cash;
  return {
    id: s.shift_number ?? s.id, cashier_name: s.user_name ?? '', opened_at: s.opened_at ?? null, closed_at: s.closed_at ?? null,
    opening_balance: t.opening_float ?? s.opening_float ?? '0', cash_sales: t.total_cash_sales ?? '0', bank_sales: t.total_bank_sales ?? '0',
    credit_sales: t.total_credit_sales ?? '0', cash_in: t.total_drawer_add ?? '0', cash_out: t.total_drawer_drop ?? '0',
    sales_count: t.documents_count ?? s.documents_count ?? 0,
    expected_cash: hidden ? null : (t.expected_cash ?? s.expected_cash ?? null),
    counted_cash: present(counted) ? counted : null,
    variance_hidden: hidden || report.variance_hidden === true || s.variance_hidden === true,
  };
}

/** The Z report's two prints: the thermal report through the printing service, the A4 page in its own window. */
@Injectable({ providedIn: 'root' })
export class ShiftPrintService {
  private readonly doc = inject(DOCUMENT);
  private readonly config = inject(CurrencyConfigService);
  private readonly settings = inject(StoreSettingsService);
  private readonly printer = inject(ReceiptPrinter);

  private format() {
    return { storeName: this.settings.settings().name ?? '', money: (v: unknown) => this.config.format(v), dateTime: (v: unknown) => this.config.formatDateTime(v) };
  }

  printThermal(report: ShiftReport): Promise<boolean> {
    return this.printer.printShiftReport(zReportRecord(report));
  }

  /** Must run in the click itself; answers the refusal text of a blocked window. */
  printA4(report: ShiftReport): string | null {
    const win = this.doc.defaultView;
    return win ? printInNewWindow(win, shiftReportHtml(report, this.format())) : 'تعذّرت الطباعة';
  }
}
