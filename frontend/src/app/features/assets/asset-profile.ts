import { DIALOG_DATA } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { KitDialogFrame } from '../../shared/dialog/dialog-frame';
import { qrDataUrl } from '../../shared/qr/qr-data-url';
import { Asset, MAINTENANCE_TYPES, STATUS_LABELS, codeOf, qrText } from './asset-rules';
import { MoneyPipe } from '../../core/regional/regional-pipes';


/** An asset's profile: its values, its QR with the label to print, maintenance and movements. */
@Component({
  selector: 'app-asset-profile',
  imports: [MoneyPipe, KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="a.name" testId="asset-profile" size="wide">
      <div class="ap" dir="rtl">
        <div class="ap__figures">
          <div><span>سعر الشراء الرأسمالي</span><b>{{ a.purchase_price | money }}</b></div>
          <div><span>مجمع الإهلاك المحسوب</span><b>{{ a.accumulated_depreciation | money }}</b></div>
          <div><span>القيمة الدفترية المتبقية</span><b data-testid="asset-book">{{ a.current_value | money }}</b></div>
        </div>
        <div class="ap__tabs" role="tablist">
          @for (t of tabs; track t[0]) { <button type="button" role="tab" [attr.aria-selected]="tab() === t[0]" (click)="tab.set(t[0])">{{ t[1] }}</button> }
        </div>
        @switch (tab()) {
          @case ('details') {
            <div class="ap__details">
              <dl>
                <dt>الرمز</dt><dd>{{ code }}</dd><dt>الرقم التسلسلي</dt><dd>{{ a.serial_number || '—' }}</dd>
                <dt>التصنيف</dt><dd>{{ a.category_name || 'عام' }}</dd><dt>الحالة</dt><dd>{{ status(a.status) }}</dd>
                <dt>الموقع</dt><dd>{{ a.branch_name || 'المقر الرئيسي' }} {{ a.location_details }}</dd><dt>العهدة</dt><dd>{{ a.assigned_to_name || 'بدون عهدة' }}</dd>
              </dl>
              <div class="ap__label" data-testid="asset-label">
                <strong>ملصق أصل ثابت</strong>
                <span>{{ a.name }}</span>
                @if (qr()) { <img [src]="qr()" width="220" height="220" alt="QR" data-testid="asset-qr" /> }
                <span>{{ code }}</span>
                <span>{{ a.branch_name || 'الفرع الرئيسي' }}</span>
                @if (a.serial_number) { <span>S/N: {{ a.serial_number }}</span> }
              </div>
            </div>
            <p class="ap__qrtext" data-testid="asset-qr-text" dir="ltr">{{ text }}</p>
          }
          @case ('maintenance') {
            <table class="ap__table">
              @for (m of a.maintenance_records ?? []; track m.id) { <tr><td>{{ m.maintenance_date }}</td><td>{{ type(m.maintenance_type) }}</td><td>{{ m.description }}</td><td>{{ m.cost | money }}</td></tr> }
              @empty { <tr><td>لا سجلات صيانة.</td></tr> }
            </table>
          }
          @case ('moves') {
            <table class="ap__table">
              @for (l of a.movement_logs ?? []; track $index) { <tr><td>{{ date(l.moved_at) }}</td><td>{{ l.from_location }} ← {{ l.to_location }}</td><td>{{ l.to_custodian_name }}</td><td>{{ l.reason }}</td></tr> }
              @empty { <tr><td>لا حركات نقل.</td></tr> }
            </table>
          }
        }
      </div>
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="asset-label-print" (click)="print()">طباعة الملصق الآن</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .ap { display: flex; flex-direction: column; gap: 12px; }
    .ap__figures { display: grid; grid-template-columns: repeat(3, 1fr); gap: 8px; }
    .ap__figures div { display: flex; flex-direction: column; padding: 8px; border: 1px solid var(--k-line); border-radius: 10px; }
    .ap__tabs { display: flex; gap: 4px; border-bottom: 1px solid var(--k-line); }
    .ap__tabs button { border: 0; background: none; padding: 8px 12px; font-weight: 700; cursor: pointer; border-bottom: 3px solid transparent; }
    .ap__tabs button[aria-selected='true'] { border-bottom-color: var(--k-primary); }
    .ap__details { display: grid; grid-template-columns: 1fr auto; gap: 12px; }
    dl { display: grid; grid-template-columns: auto 1fr; gap: 6px 12px; margin: 0; }
    dt { color: var(--k-muted); }
    .ap__label { display: flex; flex-direction: column; align-items: center; gap: 4px; border: 1px dashed var(--k-line); border-radius: 10px; padding: 10px; }
    .ap__qrtext { font-size: 12px; color: var(--k-muted); margin: 0; }
    .ap__table { width: 100%; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AssetProfileDialog {
  protected readonly a = inject<Asset>(DIALOG_DATA);
  private readonly formats = inject(CurrencyConfigService);
  protected readonly tabs = [['details', 'البيانات ورمز QR'], ['maintenance', 'سجل الصيانة'], ['moves', 'حركات النقل']] as const;
  protected readonly tab = signal<'details' | 'maintenance' | 'moves'>('details');
  protected readonly code = codeOf(this.a);
  protected readonly text = qrText(this.a);
  protected readonly qr = signal('');

  constructor() {
    void this.drawQr();
  }

  private async drawQr(): Promise<void> {
    try {
      this.qr.set(await qrDataUrl(this.text, { width: 220, margin: 1, color: { dark: '#000000', light: '#ffffff' } }));
    } catch {
      this.qr.set('');
    }
  }

  protected date(v: string): string {
    return this.formats.formatDate(v);
  }

  protected status(s: string): string {
    return STATUS_LABELS[s as keyof typeof STATUS_LABELS] ?? s;
  }

  protected type(t: string): string {
    return MAINTENANCE_TYPES[t as keyof typeof MAINTENANCE_TYPES] ?? t;
  }

  /** Prints the label alone, from a window opened inside the click. */
  protected print(): void {
    const w = window.open('', '_blank', 'width=420,height=520');
    if (!w) return;
    const esc = (s: string) => s.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]!);
    const serial = this.a.serial_number ? `<div>S/N: ${esc(this.a.serial_number)}</div>` : '';
    w.document.write(`<!doctype html><html dir="rtl"><head><meta charset="utf-8"><title>ملصق أصل ثابت</title></head><body style="font-family:sans-serif;text-align:center">`
      + `<div><b>${esc(this.a.name)}</b></div><img src="${this.qr()}" width="220" height="220"><div>${esc(this.code)}</div><div>${esc(this.a.branch_name || 'الفرع الرئيسي')}</div>${serial}</body></html>`);
    w.document.close();
    w.focus();
    w.print();
  }
}
