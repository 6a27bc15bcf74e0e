import { Injectable, inject } from '@angular/core';
import { NoticeService } from '../../../core/notices/notice.service';
import { KitDialogService } from '../../../shared';
import { TillHolds } from '../../held/till-holds.service';
import { ShiftReportDialog } from '../../shifts/dialogs/shift-report-dialog';
import { ShiftFlows } from '../../shifts/shift-flows';
import { ShiftPrintService } from '../../shifts/shift-print.service';
import { ShiftService } from '../../../domain/shifts/shift.service';
import { ShiftReport } from '../../../domain/shifts/shift-types';

export const NO_SHIFT_FOR_REPORT_TEXT = 'لا توجد وردية مفتوحة لعرض تقريرها';

/** The cashier's shift from the till's tools: open it, close it on a count (its report then shows and prints), read its report. */
@Injectable({ providedIn: 'root' })
export class TillShiftTools {
  private readonly flows = inject(ShiftFlows);
  private readonly shifts = inject(ShiftService);
  private readonly dialogs = inject(KitDialogService);
  private readonly notices = inject(NoticeService);
  private readonly printing = inject(ShiftPrintService);
  private readonly holds = inject(TillHolds);
  private running = false;

  /** One shift dialog at a time: a double click or a key repeat opens one. */
  private async once(work: () => Promise<void>): Promise<void> {
    if (this.running || this.dialogs.openCount() > 0) return;
    this.running = true;
    try {
      await work();
    } finally {
      this.running = false;
    }
  }

  open(): Promise<void> {
    return this.once(async () => {
      await this.flows.open('till');
    });
  }

  close(): Promise<void> {
    return this.once(async () => {
      const done = await this.flows.closeMine('till');
      if (done === 'settle-held') return this.holds.setPanel(true);
      if (!done) return;
      const offline = 'report' in done.reply ? (done.reply.report as ShiftReport) : null;
      const report = offline ?? (await this.shifts.getReport(done.shift.id).catch(() => null));
      if (report && !report.figures_hidden && !report.shift?.figures_hidden) void this.printing.printThermal(report).catch(() => undefined);
      await this.dialogs.open(ShiftReportDialog, done.shift.id);
    });
  }

  report(): Promise<void> {
    return this.once(async () => {
      const shift = this.shifts.currentShift();
      if (!shift || shift.status !== 'open') return void this.notices.error(NO_SHIFT_FOR_REPORT_TEXT);
      await this.dialogs.open(ShiftReportDialog, shift.id);
    });
  }
}
