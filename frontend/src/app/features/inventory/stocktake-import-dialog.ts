import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { KitDialogFrame, KitFileInput, KitFormField } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { checkLocation } from '../../domain/inventory/stocktake-ops';
import { CountImport, StocktakeService } from './stocktake.service';

const STATUS_TEXT: Record<string, string> = { matched: 'مطابق', unknown: 'غير موجود في الورقة', bad_quantity: 'كمية غير صالحة' };

/** A count file (barcode or name, then quantity): matched against the sheet first, then set as my count at a location. */
@Component({
  selector: 'app-stocktake-import-dialog',
  imports: [KitDialogFrame, KitFormField, KitFileInput],
  template: `
    <kit-dialog-frame title="استيراد عدٍّ من ملف" testId="stocktake-import" size="wide">
      <p class="muted">ملف CSV بترميز UTF-8: في كل سطر الباركود (أو اسم الصنف كما هو) ثم الكمية. باركود الوحدة يُحسب بعدد حبّاتها.</p>
      <kit-form-field label="الملف">
        <kit-file-input accept=".csv,.txt,text/csv,text/plain" testId="import-file" (picked)="choose($any($event.target).files?.[0] ?? null)" />
      </kit-form-field>
      <kit-form-field label="الموقع">
        <input class="k-input" data-testid="import-location" [value]="location()" (input)="location.set($any($event.target).value); result.set(null)" />
      </kit-form-field>
      <button type="button" class="btn" data-testid="import-match" [disabled]="!file() || busy()" (click)="send(false)">مطابقة الملف</button>
      @if (result(); as r) {
        <p data-testid="import-summary">مطابق {{ r.matched }} — لم يُطابق {{ r.unknown }}</p>
        <table class="kit-plain-table" data-testid="import-rows">
          <thead><tr><th>السطر</th><th>الرمز</th><th>الصنف</th><th class="num">الكمية</th><th>الحالة</th></tr></thead>
          <tbody>
            @for (row of r.rows; track row.line) {
              <tr data-testid="import-row" [class.ii-bad]="row.status !== 'matched'">
                <td>{{ row.line }}</td><td><bdi>{{ row.code }}</bdi></td><td>{{ row.product_name ?? '' }}</td>
                <td class="num">{{ row.base_quantity ?? row.quantity }}</td><td>{{ statusText[row.status] }}</td>
              </tr>
            }
          </tbody>
        </table>
      }
      @if (error()) { <p class="p-error" role="alert" data-testid="dialog-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close(undefined)">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="import-apply" [disabled]="!canApply() || busy()" (click)="send(true)">اعتماد {{ result()?.matched ?? 0 }} سطر كعدّي</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  styles: `.ii-bad td { color: var(--k-danger); }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class StocktakeImportDialog {
  protected readonly data = inject<{ sessionId: string | number; location: string }>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<CountImport | undefined>>(DialogRef);
  private readonly stocktakes = inject(StocktakeService);
  protected readonly statusText = STATUS_TEXT;
  protected readonly file = signal<File | null>(null);
  protected readonly location = signal(this.data.location);
  protected readonly result = signal<CountImport | null>(null);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly canApply = computed(() => (this.result()?.matched ?? 0) > 0);

  protected choose(file: File | null): void {
    this.file.set(file);
    this.result.set(null);
  }

  protected async send(apply: boolean): Promise<void> {
    const file = this.file();
    if (!file || this.busy()) return;
    const location = this.location().trim();
    const problem = checkLocation(location);
    this.error.set(problem);
    if (problem) return;
    this.busy.set(true);
    try {
      const reply = await this.stocktakes.importCounts(this.data.sessionId, file, file.name, apply, location);
      if (apply) this.ref.close(reply);
      else this.result.set(reply);
    } catch (e) {
      this.error.set(serverMessage(e, ['file', 'location'], 'تعذّر قراءة الملف'));
    } finally {
      this.busy.set(false);
    }
  }
}
