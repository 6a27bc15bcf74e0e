import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { HttpClient, HttpParams } from '@angular/common/http';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { NoticeService } from '../../core/notices/notice.service';
import { todayIn } from '../../core/regional/date-format';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { KitDateInput, KitDialogFrame, KitSubmit, saveFile } from '../../shared';
import {
  DEFAULT_LAYOUT, ExportChoice, ExportPeriod, LAYOUT_KEY, SWITCHES, StatementLayout, SwitchKey, exportParams, quickRange, rangeInvalid, readLayout,
  reversalsFor, statementFileName,
} from './statement-export';

export interface StatementExportData {
  /** The statement's path under the API ("clients/7/statement/"). */
  path: string;
  fileBase: string;
  resetAllowed: boolean;
  period: ExportPeriod;
  from?: string;
  to?: string;
  combinable?: boolean;
  combined?: boolean;
}

/** Printing or downloading a statement: period, scope, orientation, reversals and the content switches (kept on the device). */
@Component({
  selector: 'app-statement-export-dialog',
  imports: [KitDateInput, KitDialogFrame, KitSubmit],
  template: `
    <kit-dialog-frame title="تصدير كشف الحساب" testId="statement-export" size="wide">
      <h3 class="se-h">الفترة</h3>
      <div class="p-seg" role="group">
        @if (data.resetAllowed) { <button type="button" data-testid="period-reset" [attr.aria-pressed]="period() === 'reset'" (click)="period.set('reset')">منذ آخر تصفير</button> }
        <button type="button" data-testid="period-all" [attr.aria-pressed]="period() === 'all'" (click)="period.set('all')">كامل السجل</button>
        <button type="button" data-testid="period-range" [attr.aria-pressed]="period() === 'range'" (click)="period.set('range')">فترة محدّدة</button>
      </div>
      @if (period() === 'range') {
        <div class="p-row se-range">
          <label>من <kit-date-input testId="export-from" [value]="from()" (valueChange)="from.set($event)" /></label>
          <label>إلى <kit-date-input testId="export-to" [value]="to()" (valueChange)="to.set($event)" /></label>
          <button type="button" class="btn btn--small" (click)="quick('month')">هذا الشهر</button>
          <button type="button" class="btn btn--small" (click)="quick('last-month')">الشهر الماضي</button>
          <button type="button" class="btn btn--small" (click)="quick('year')">هذه السنة</button>
        </div>
      }
      <p class="p-note">يبدأ الكشف بالرصيد السابق المنقول من قبل تاريخ البداية.</p>
      @if (data.combinable) {
        <h3 class="se-h">نطاق الحساب</h3>
        <div class="p-seg" role="group">
          <button type="button" data-testid="scope-supplier" [attr.aria-pressed]="!combined()" (click)="combined.set(false)">كشف المورد فقط</button>
          <button type="button" data-testid="scope-combined" [attr.aria-pressed]="combined()" (click)="combined.set(true)">كشف موحّد (مورد + مسحوباته كزبون)</button>
        </div>
        <p class="p-note">يجمع الكشف الموحّد عملياته كمورد مع مسحوباته ودفعاته كزبون في رصيدٍ صافٍ واحد.</p>
      }
      <h3 class="se-h">اتجاه الصفحة</h3>
      <div class="p-seg" role="group">
        <button type="button" data-testid="orientation-portrait" [attr.aria-pressed]="layout().orientation === 'portrait'" (click)="setLayout({ orientation: 'portrait' })">عمودي</button>
        <button type="button" data-testid="orientation-landscape" [attr.aria-pressed]="layout().orientation === 'landscape'" (click)="setLayout({ orientation: 'landscape' })">أفقي (بيانٌ أعرض)</button>
      </div>
      @if (reversalSetting() === 'ask') {
        <h3 class="se-h">القيود العكسية</h3>
        <div class="p-seg" role="group">
          <button type="button" data-testid="reversals-0" [attr.aria-pressed]="reversals() === '0'" (click)="reversals.set('0')">بدون القيود العكسية</button>
          <button type="button" data-testid="reversals-1" [attr.aria-pressed]="reversals() === '1'" (click)="reversals.set('1')">مع القيود العكسية</button>
        </div>
        <p class="p-note">ما أُلغي من فواتير وسندات مع قيده العكسي. الرصيد الختامي واحدٌ في الحالتين.</p>
      }
      <h3 class="se-h">ما يظهر في الكشف</h3>
      <div class="se-switches">
        @for (s of switches; track s.key) {
          <label class="p-row"><input type="checkbox" [attr.data-testid]="'switch-' + s.key" [checked]="layout()[s.key]" (change)="toggle(s.key, $any($event.target).checked)" />
            <span><strong>{{ s.label }}</strong> <span class="p-note">{{ s.hint }}</span></span></label>
        }
      </div>
      <button type="button" class="btn btn--small" data-testid="layout-default" (click)="setLayout(defaults)">الإعداد الافتراضي</button>
      @if (error()) { <p class="p-error" role="alert">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" data-testid="export-print" [disabled]="blocked()" kitSubmit (kitSubmit)="run('print')">طباعة</button>
        <button type="button" class="btn btn--primary" data-testid="export-pdf" [disabled]="blocked()" kitSubmit (kitSubmit)="run('pdf')">تحميل PDF</button>
        <button type="button" class="btn" data-testid="export-excel" [disabled]="blocked()" kitSubmit (kitSubmit)="run('excel')"> Excel </button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.se-h { margin: 12px 0 6px; font-size: 14px; } .se-range label { display: flex; gap: 6px; align-items: center; } .se-switches { display: grid; gap: 4px; margin-bottom: 8px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class StatementExportDialog {
  protected readonly data = inject<StatementExportData>(DIALOG_DATA);
  private readonly ref = inject(DialogRef);
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  protected readonly switches = SWITCHES;
  protected readonly defaults = { ...DEFAULT_LAYOUT };
  protected readonly period = signal<ExportPeriod>(this.data.period === 'reset' && !this.data.resetAllowed ? 'all' : this.data.period);
  protected readonly from = signal(this.data.from ?? '');
  protected readonly to = signal(this.data.to ?? '');
  protected readonly combined = signal(this.data.combined === true);
  protected readonly reversals = signal<'0' | '1'>('0');
  protected readonly layout = signal<StatementLayout>(readLayout(this.store));
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly reversalSetting = computed(() => this.settings.settings().statementReversals);
  private readonly choice = computed<ExportChoice>(() => ({
    period: this.period(), from: this.from(), to: this.to(), combined: this.combined(), layout: this.layout(),
    reversals: reversalsFor(this.reversalSetting(), this.reversals()),
  }));
  protected readonly blocked = computed(() => this.busy() || rangeInvalid(this.choice()));

  protected setLayout(changes: Partial<StatementLayout>): void {
    this.layout.update((l) => ({ ...l, ...changes }));
    this.store.set(LAYOUT_KEY, JSON.stringify(this.layout()));
  }

  protected toggle(key: SwitchKey, on: boolean): void {
    this.setLayout({ [key]: on } as Partial<StatementLayout>);
  }

  protected quick(which: 'month' | 'last-month' | 'year'): void {
    const r = quickRange(which, todayIn(this.settings.regionalSettings().timezone || 'UTC'));
    this.from.set(r.from);
    this.to.set(r.to);
  }

  async run(action: 'print' | 'pdf' | 'excel'): Promise<void> {
    if (this.blocked()) return;
    this.busy.set(true);
    this.error.set(null);
    const format = action === 'excel' ? 'excel' : 'pdf';
    // Opened within the click: a browser blocks a window opened after the download's wait.
    const win = action === 'print' ? window.open('', '_blank') : null;
    try {
      const params = new HttpParams({ fromObject: exportParams(format, this.choice(), { resetAllowed: this.data.resetAllowed }) });
      const blob = await firstValueFrom(this.http.get(apiUrl(API_PREFIX, this.data.path), { params, responseType: 'blob' }));
      if (win) {
        win.location.href = URL.createObjectURL(blob);
      } else {
        saveFile(blob, statementFileName(this.data.fileBase, format, this.combined()));
      }
      this.ref.close(true);
    } catch {
      win?.close();
      this.error.set('تعذّر تصدير كشف الحساب');
      this.notices.error('تعذّر تصدير كشف الحساب');
    } finally {
      this.busy.set(false);
    }
  }
}
