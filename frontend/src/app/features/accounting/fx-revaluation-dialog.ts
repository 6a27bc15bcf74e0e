import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { MoneyPipe } from '../../core/regional/regional-pipes';
import { DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { KitDialogFrame } from '../../shared/dialog/dialog-frame';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { refusalText } from './accounting-errors';
import { FxLine, FxPreview, entityLabel, fxPostedText, readFxPreview } from './fx-revaluation-rules';
import { KitDateInput } from '../../shared';

const KIND_LABELS = { gain: 'ربح', loss: 'خسارة', zero: 'بلا فرق' } as const;

/** Revalues the balances held in other currencies at the day's closing rates and posts the difference as one entry. */
@Component({
  selector: 'app-fx-revaluation-dialog',
  imports: [MoneyTextPipe, MoneyPipe, KitDateInput, FormsModule, KitDialogFrame],
  template: `
    <kit-dialog-frame title="إعادة تقييم فروق العملة" testId="fx-dialog" size="large">
      <div class="fx" dir="rtl">
        <div class="fx__filters">
          <label class="a-inline">بتاريخ <kit-date-input testId="fx-date" [value]="asOf()" (valueChange)="asOf.set($event); load()" /></label>
          <label class="a-inline fx__note">ملاحظة <input class="k-input" data-testid="fx-note" [ngModel]="note()" (ngModelChange)="note.set($event)" /></label>
        </div>
        @if (error()) {
          <div class="k-alert k-alert--error" data-testid="fx-error">{{ error() }}</div>
        }
        @if (loading()) {
          <p class="a-muted">جارٍ حساب المعاينة…</p>
        } @else if (preview(); as p) {
          @if (p.missingRates.length) {
            <div class="k-alert k-alert--warning" data-testid="fx-missing">لا يوجد سعر صرف مسجَّل لـ: {{ p.missingRates.join('، ') }}</div>
          }
          <table class="kit-plain-table" data-testid="fx-lines">
            <thead><tr><th>الطرف</th><th>العملة</th><th class="a-num">القيمة الدفترية ({{ p.base }})</th><th class="a-num">سعر الإقفال</th>
              <th class="a-num">القيمة بعد التقييم</th><th class="a-num">الفرق</th></tr></thead>
            <tbody>
              @for (l of p.lines; track $index) {
                <tr data-testid="fx-line" [attr.data-kind]="l.kind">
                  <td>{{ label(l) }}</td><td>{{ l.currency }}</td><td class="a-num">{{ l.book | moneyText: p.decimals | money: 'plain' }}</td><td class="a-num">{{ l.rate }}</td>
                  <td class="a-num">{{ l.revalued | moneyText: p.decimals | money: 'plain' }}</td>
                  <td class="a-num" [class.a-ok]="l.kind === 'gain'" [class.a-bad]="l.kind === 'loss'">{{ kinds[l.kind] }} {{ (abs(l.difference)) | moneyText: p.decimals | money: 'plain' }}</td>
                </tr>
              } @empty { <tr><td colspan="6" class="a-muted">لا أرصدة بعملات أخرى.</td></tr> }
            </tbody>
          </table>
          <div class="a-totals" data-testid="fx-totals">
            <span>الأرباح: <span class="a-ok" data-testid="fx-gain">{{ p.gain | moneyText: p.decimals | money: 'plain' }}</span></span>
            <span>الخسائر: <span class="a-bad" data-testid="fx-loss">{{ p.loss | moneyText: p.decimals | money: 'plain' }}</span></span>
            <span>الصافي: <span class="a-num" data-testid="fx-net">{{ p.net | moneyText: p.decimals | money: 'plain' }} {{ p.base }}</span></span>
          </div>
        }
      </div>
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إغلاق</button>
        <button type="button" class="btn btn--primary" data-testid="fx-post" [disabled]="!preview()?.canPost || posting() || loading()" (click)="post()">ترحيل القيد</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .fx { display: flex; flex-direction: column; gap: 10px; }
    .fx__filters { display: flex; gap: 12px; flex-wrap: wrap; }
    .fx__note { flex: 1; } .fx__note input { flex: 1; min-width: 180px; }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css', './accounting.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FxRevaluationDialog {
  private readonly service = inject(AccountingService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  protected readonly ref = inject<DialogRef<boolean>>(DialogRef);
  protected readonly kinds = KIND_LABELS;
  protected readonly asOf = signal(this.service.shopToday());
  protected readonly note = signal('');
  protected readonly preview = signal<FxPreview | null>(null);
  protected readonly loading = signal(false);
  protected readonly posting = signal(false);
  protected readonly error = signal<string | null>(null);
  private loadTicket = 0;

  constructor() {
    void this.load();
  }

  protected async load(): Promise<void> {
    const ticket = ++this.loadTicket;
    this.error.set(null);
    this.loading.set(true);
    try {
      const answer = await this.service.fxPreview(this.asOf());
      if (ticket === this.loadTicket) this.preview.set(readFxPreview(answer, this.formats.currencyCode()));
    } catch (e) {
      if (ticket !== this.loadTicket) return;
      this.preview.set(null);
      this.error.set(refusalText(e, ['detail', 'error'], 'تعذر تحميل معاينة إعادة تقييم فروق العملة.'));
    } finally {
      if (ticket === this.loadTicket) this.loading.set(false);
    }
  }

  protected async post(): Promise<void> {
    if (this.posting() || !this.preview()?.canPost) return;
    this.posting.set(true);
    this.error.set(null);
    try {
      const answer = await this.service.fxPost(this.asOf(), this.note().trim());
      this.notices.success(fxPostedText(answer));
      this.ref.close(true);
    } catch (e) {
      this.error.set(refusalText(e, ['detail', 'error'], 'تعذر ترحيل قيد إعادة تقييم فروق العملة.'));
    } finally {
      this.posting.set(false);
    }
  }

  protected label(l: FxLine): string {
    return l.entityName ? `${entityLabel(l.entityType)}: ${l.entityName}` : entityLabel(l.entityType);
  }

  protected abs(v: number): number {
    return Math.abs(v);
  }
}
