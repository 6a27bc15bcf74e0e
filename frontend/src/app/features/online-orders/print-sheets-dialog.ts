import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, ElementRef, inject, signal, viewChild } from '@angular/core';
import { ReceiptPrinter } from '../../printing/receipt/receipt-printer';
import { KitDialogFrame } from '../../shared';
import { qrImageOf } from '../../printing/labels/qr-labels';
import { PickList } from './online-order-types';

export type SheetData = { kind: 'pick_list'; list: PickList } | { kind: 'packing_slip'; slip: Record<string, unknown> };

const TITLES = { pick_list: 'قائمة تجهيز الطلبات', packing_slip: 'بوليصة شحن' };

/** The warehouse pick list or an order's packing slip, shown and printed. */
@Component({
  selector: 'app-print-sheets-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="data.kind === 'pick_list' ? 'قائمة تجميع المخزن' : 'بوليصة شحن وتوصيل طلب أونلاين'" testId="print-sheet" size="wide">
      <div #sheet class="sheet">
        @if (data.kind === 'pick_list') {
          <p data-testid="pick-list-head">مجمّعة لـ {{ data.list.total_orders }} طلبات | إجمالي الأصناف الفريدة: {{ data.list.unique_items_count }}</p>
          <table class="s-table"><thead><tr><th>الصنف</th><th>المقاس / اللون</th><th>الكمية</th><th>الطلبات</th></tr></thead>
            <tbody>@for (i of data.list.items; track $index) { <tr><td>{{ i.product_name }}</td><td>{{ i.variant_or_size }}</td><td>{{ i.total_quantity }}</td><td dir="ltr">{{ i.order_codes.join(', ') }}</td></tr> }</tbody></table>
        } @else {
          <h3>{{ slip('order_code') }} @if (qr()) { <img [src]="qr()" width="120" height="120" alt="" /> }</h3>
          <p>المستلم: <b>{{ slip('customer_name') }}</b> · <span dir="ltr">{{ slip('primary_phone') }}</span></p>
          <p>العنوان: {{ slip('delivery_address') }} @if (slip('delivery_notes')) { — {{ slip('delivery_notes') }} }</p>
          <p>المندوب: {{ slip('driver_name') || 'غير مسند' }} <span dir="ltr">{{ slip('driver_phone') }}</span></p>
          <ul>@for (i of slipItems(); track $index) { <li>{{ i['quantity'] }} × {{ i['product_name'] }}</li> }</ul>
          <p>رسوم التوصيل {{ slip('delivery_fee') }} — المطلوب تحصيله نقداً: <b dir="ltr">{{ slip('total_amount') }}</b></p>
          <p>توقيع المندوب: ________ &nbsp; توقيع المستلم: ________</p>
        }
      </div>
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" (click)="print()">طباعة</button>
        <button type="button" class="btn" (click)="ref.close()">إغلاق</button>
      </div>
    </kit-dialog-frame>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PrintSheetsDialog {
  protected readonly data = inject<SheetData>(DIALOG_DATA);
  protected readonly ref = inject(DialogRef);
  private readonly printer = inject(ReceiptPrinter);
  private readonly sheet = viewChild.required<ElementRef<HTMLElement>>('sheet');
  protected readonly qr = signal<string | null>(null);

  constructor() {
    if (this.data.kind === 'packing_slip') void qrImageOf(this.slip('order_code')).then((img) => this.qr.set(img));
  }

  protected slip(key: string): string {
    const v = this.data.kind === 'packing_slip' ? this.data.slip[key] : '';
    return typeof v === 'string' || typeof v === 'number' ? String(v) : '';
  }

  protected slipItems(): Record<string, unknown>[] {
    const items = this.data.kind === 'packing_slip' ? this.data.slip['items'] : [];
    return Array.isArray(items) ? (items as Record<string, unknown>[]) : [];
  }

  protected print(): void {
    void this.printer.printElement(this.sheet().nativeElement, this.data.kind, TITLES[this.data.kind]);
  }
}
