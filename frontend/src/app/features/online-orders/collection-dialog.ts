import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { MoneyDecimals, moneyToText } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { Fund } from '../../domain/payment/pos-payment.service';
import { BusyActions, KitDialogFrame, KitFormField } from '../../shared';
import { DeliveredLine, collectionAmount, deliveredItems, errorText } from './online-order-rules';
import { OnlineOrdersService } from './online-orders.service';
import { OnlineOrder } from './online-order-types';
import { TillClient } from '../../domain/clients/till-clients';

export interface CollectionData {
  order: OnlineOrder;
  decimals: MoneyDecimals;
  funds: Fund[];
  defaultFund: Fund['id'] | null;
  /** The clients a delivery may go on account to. */
  clients: readonly TillClient[];
}

const METHODS = [
  { key: 'cash', label: 'نقداً (كاش)' }, { key: 'bank', label: 'تحويل بنكي' }, { key: 'card', label: 'بطاقة POS' }, { key: 'credit', label: 'آجل (ذمة)' },
];

/** Delivering an order: the items accepted or returned, the amount the driver collects, and the sale it becomes. */
@Component({
  selector: 'app-order-conversion-modal',
  imports: [FormsModule, KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame title="التحصيل المالي وتسليم الطلب" testId="collection-dialog" size="wide">
      <p class="muted">{{ data.order.order_code }} — {{ data.order.customer_name }}</p>
      <div class="row">
        <button type="button" class="btn btn--small" (click)="all(true)">تحديد الكل كمسلّم</button>
        <button type="button" class="btn btn--small" data-testid="collection-reject-all" (click)="all(false)">إلغاء التحديد</button>
      </div>
      <ul class="lines">
        @for (l of lines(); track l.item.id; let i = $index) {
          <li data-testid="collection-line" [class.off]="!l.accepted">
            <label><input type="checkbox" data-testid="collection-accept" [checked]="l.accepted" (change)="toggle(i)" /> {{ l.item.product_name }} {{ l.item.variant_or_size }}</label>
            <span class="row">
              <button type="button" class="btn btn--small" aria-label="إنقاص" [disabled]="!l.accepted || l.quantity <= 1" (click)="step(i, -1)">−</button>
              <b>{{ l.quantity }}</b> / {{ l.item.quantity }}
              <button type="button" class="btn btn--small" aria-label="زيادة" [disabled]="!l.accepted || l.quantity >= l.item.quantity" (click)="step(i, 1)">+</button>
            </span>
            <span dir="ltr">{{ l.item.unit_price }}</span>
          </li>
        }
      </ul>
      <p>رسوم التوصيل <b dir="ltr">{{ data.order.delivery_fee }}</b> @if (data.order.discount_amount !== '0.00') { · الخصم <b dir="ltr">{{ data.order.discount_amount }}</b> }</p>
      <p class="due">المبلغ المطلوب تحصيله <b dir="ltr" data-testid="collection-amount">{{ amountText() }}</b></p>
      <kit-form-field label="طريقة الدفع">
        <select class="k-input" data-testid="collection-method" [(ngModel)]="method">@for (m of methods; track m.key) { <option [value]="m.key">{{ m.label }}</option> }</select>
      </kit-form-field>
      @if (method === 'credit') {
        <kit-form-field label="على حساب الزبون" [required]="true">
          <select class="k-input" data-testid="collection-client" [(ngModel)]="client">
            <option [ngValue]="null">اختر زبوناً...</option>
            @for (c of data.clients; track c.id) { <option [ngValue]="c.id">{{ c.name }}@if (c.phone) { — {{ c.phone }} }</option> }
          </select>
        </kit-form-field>
      } @else {
        <kit-form-field label="الصندوق">
          <select class="k-input" [(ngModel)]="fund">@for (f of data.funds; track f.id) { <option [ngValue]="f.id">{{ f.name }}</option> }</select>
        </kit-form-field>
      }
      <kit-form-field label="ملاحظة"><input class="k-input" [(ngModel)]="note" /></kit-form-field>
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="collection-confirm" [disabled]="busy.isBusy('collect')" (click)="confirm()">تحصيل وتحويل لفاتورة مبيعات</button>
        <button type="button" class="btn" (click)="ref.close()">رجوع</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .row { display: flex; gap: 6px; align-items: center; }
    .lines { list-style: none; padding: 0; display: grid; gap: 6px; }
    .lines li { display: grid; grid-template-columns: 1fr auto auto; gap: 10px; align-items: center; border-bottom: 1px solid var(--k-border, #e5e7eb); padding: 4px 0; }
    .lines li.off { opacity: 0.55; text-decoration: line-through; }
    .due { font-size: 18px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CollectionDialog {
  protected readonly data = inject<CollectionData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<string>>(DialogRef);
  private readonly api = inject(OnlineOrdersService);
  private readonly notices = inject(NoticeService);
  protected readonly busy = new BusyActions();
  protected readonly methods = METHODS;
  protected readonly lines = signal<DeliveredLine[]>(this.data.order.items.map((item) => ({ item, accepted: true, quantity: item.quantity })));
  protected method = 'cash';
  protected fund = this.data.defaultFund ?? this.data.funds[0]?.id ?? null;
  protected client: TillClient['id'] | null = null;
  protected note = `تسليم طلب أونلاين ${this.data.order.order_code} - ${this.data.order.customer_name}`;
  private readonly amount = computed(() => collectionAmount(this.lines(), this.data.order.delivery_fee, this.data.order.discount_amount, this.data.decimals));
  protected readonly amountText = computed(() => moneyToText(this.amount(), this.data.decimals));

  protected all(accepted: boolean): void {
    this.lines.update((ls) => ls.map((l) => ({ ...l, accepted, quantity: accepted ? l.item.quantity : 0 })));
  }

  protected toggle(i: number): void {
    this.lines.update((ls) => ls.map((l, n) => (n === i ? { ...l, accepted: !l.accepted, quantity: l.accepted ? 0 : l.item.quantity } : l)));
  }

  protected step(i: number, by: 1 | -1): void {
    this.lines.update((ls) => ls.map((l, n) => (n === i ? { ...l, quantity: Math.min(l.item.quantity, Math.max(1, l.quantity + by)) } : l)));
  }

  protected async confirm(): Promise<void> {
    const credit = this.method === 'credit';
    if (credit && this.client === null) return void this.notices.error('البيع الآجل يتطلب اختيار زبون أولاً');
    await this.busy.run('collect', async () => {
      const body = {
        payment_type: this.method, fund_id: credit ? null : this.fund, client_id: credit ? this.client : null, note: this.note.trim(), payments: [], delivered_items: deliveredItems(this.lines()),
      };
      try {
        const r = await this.api.convertToSale(this.data.order.id, body);
        this.notices.success(`تم تحصيل الطلب بنجاح وتوليد فاتورة مبيعات رقم ${r.sale_serial ?? ''}`.trim());
        this.ref.close(r.sale_serial);
      } catch (e) {
        this.notices.error(errorText(e, 'فشل تحويل الطلب لفاتورة بيع'));
      }
    });
  }
}
