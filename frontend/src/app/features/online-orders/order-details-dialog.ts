import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { NoticeService } from '../../core/notices/notice.service';
import { BusyActions, KitDialogFrame } from '../../shared';
import { ChatLauncherService } from '../../domain/chat/chat-launcher.service';
import { FINAL_STATUSES, orderShareCard } from './online-order-rules';
import { OnlineOrdersService } from './online-orders.service';
import { Driver, Id, OnlineOrder } from './online-order-types';

export type DetailsOutcome = 'changed' | 'collect' | 'cancel' | 'slip';

/** One order: customer, items, notes, log, and its driver. */
@Component({
  selector: 'app-order-details-modal',
  imports: [FormsModule, KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="'الطلب ' + order().order_code" testId="order-details" size="wide">
      <p><b>{{ order().customer_name }}</b> · <a [href]="'tel:' + order().primary_phone" dir="ltr">{{ order().primary_phone }}</a> @if (order().secondary_phone) { · <span dir="ltr">{{ order().secondary_phone }}</span> }</p>
      <p class="muted">{{ order().delivery_zone }} — {{ order().delivery_address }}</p>
      <ul>@for (i of order().items; track i.id) { <li>{{ i.quantity }} × {{ i.product_name }} {{ i.variant_or_size }} <span dir="ltr">{{ i.total_price }}</span></li> }</ul>
      <p>الإجمالي مع التوصيل <b dir="ltr">{{ order().total_amount }}</b> · {{ order().source_display }} · {{ order().payment_status_display }}</p>
      @if (order().customer_notes) { <p>ملاحظة الزبون: {{ order().customer_notes }}</p> }
      @if (order().admin_notes) { <p>ملاحظة داخلية: {{ order().admin_notes }}</p> }
      @if (!final()) {
        <div class="row">
          <span>المندوب المسند للطلب:</span>
          <select class="k-input" data-testid="details-driver" [(ngModel)]="driver">
            <option [ngValue]="null">اختر سائقاً...</option>
            @for (d of data.drivers; track d.id) { <option [ngValue]="d.id">{{ d.name }}</option> }
          </select>
          <button type="button" class="btn" data-testid="details-assign" [disabled]="busy.isBusy('assign')" (click)="assign()">إسناد / تغيير</button>
        </div>
      }
      <details><summary>سجل الطلب</summary><ul>@for (a of order().activity_logs; track $index) { <li>{{ a.text }}</li> }</ul></details>
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close(changed ? 'changed' : 'slip')">بوليصة الشحن</button>
        @if (chat.canAccessInternalChat()) { <button type="button" class="btn" data-testid="details-share" (click)="share()">مشاركة في المحادثة</button> }
        @if (!final()) {
          <button type="button" class="btn btn--danger" (click)="ref.close('cancel')">إلغاء / إرجاع وفك الحجز</button>
          <button type="button" class="btn btn--primary" data-testid="details-collect" (click)="ref.close('collect')">تحصيل وتحويل لفاتورة مبيعات</button>
        }
        <button type="button" class="btn" (click)="ref.close(changed ? 'changed' : undefined)">إغلاق</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `.row { display: flex; gap: 8px; align-items: center; flex-wrap: wrap; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OrderDetailsDialog {
  protected readonly data = inject<{ order: OnlineOrder; drivers: Driver[] }>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<DetailsOutcome>>(DialogRef);
  private readonly api = inject(OnlineOrdersService);
  private readonly notices = inject(NoticeService);
  protected readonly busy = new BusyActions();
  protected readonly chat = inject(ChatLauncherService);
  protected readonly order = signal(this.data.order);
  protected driver: Id | null = this.data.order.driver;
  protected changed = false;
  protected readonly final = () => FINAL_STATUSES.includes(this.order().status);

  protected share(): void {
    void this.chat.openShareModal(orderShareCard(this.order()));
  }

  protected async assign(): Promise<void> {
    if (this.driver === null) {
      this.notices.error('يرجى اختيار السائق');
      return;
    }
    const driver = this.driver;
    await this.busy.run('assign', async () => {
      try {
        this.order.set(await this.api.assignDriver(this.order().id, driver));
        this.changed = true;
        this.notices.success('تم إسناد الطلب للمندوب بنجاح');
      } catch {
        this.notices.error('فشل إسناد الطلب للسائق');
      }
    });
  }
}
