import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { RouterLink } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { errorText } from './online-order-rules';
import { OnlineOrdersService } from './online-orders.service';
import { Driver, DriverReconciliation, Id } from './online-order-types';

/** The drivers and their cash on the road; the form is a page of its own. */
@Component({
  selector: 'app-drivers-management',
  imports: [FormsModule, RouterLink],
  styleUrls: ['../../shared/styles/order-forms.css', './online-orders.css'],
  template: `
    <div class="o-bar">
      <input class="k-input" placeholder="ابحث بالاسم أو الهاتف أو منطقة التغطية" [ngModel]="search()" (ngModelChange)="search.set($event)" />
      <a class="btn btn--primary" data-testid="driver-new" routerLink="/online-orders/drivers/new">إضافة مندوب جديد</a>
    </div>
    <div class="o-cards">
      @for (d of shown(); track d.id) {
        <article class="o-card" data-testid="driver-card">
          <b>{{ d.name }}</b> <span dir="ltr">{{ d.phone }}</span>
          <span class="muted">{{ d.vehicle_info }} · {{ d.zone_coverage }}</span>
          <span>على الطريق {{ d.active_orders_count }} · مسلّمة {{ d.delivered_orders_count }} · {{ d.is_active ? 'نشط' : 'موقوف' }}</span>
          @if (recon()?.id === d.id) {
            @if (recon()!.data; as r) {
              <span data-testid="driver-recon">على الطريق {{ r.with_driver_count }} · مسلّمة {{ r.delivered_count }} · مرتجعة {{ r.returned_count }} · عهدة نقدية على الطريق <b dir="ltr">{{ r.total_with_driver_cash }}</b> · نقداً <b dir="ltr">{{ r.total_cash_delivered }}</b> · بنك أو بطاقة <b dir="ltr">{{ r.total_bank_delivered }}</b> · إجمالي المحصّل <b dir="ltr">{{ r.total_revenue_collected }}</b></span>
            }
          }
          <div class="o-actions">
            <button type="button" class="btn btn--small" (click)="reconcile(d)">تصفية العهدة والكاش</button>
            <a class="btn btn--small" data-testid="driver-edit" [routerLink]="['/online-orders/drivers', d.id, 'edit']">تعديل</a>
            <button type="button" class="btn btn--small btn--danger" (click)="remove(d)">حذف</button>
          </div>
        </article>
      }
    </div>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DriversManagementComponent {
  private readonly api = inject(OnlineOrdersService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly drivers = signal<Driver[]>([]);
  protected readonly search = signal('');
  protected readonly recon = signal<{ id: Id; data: DriverReconciliation } | null>(null);
  protected readonly shown = computed(() => {
    const q = this.search().trim();
    return this.drivers().filter((d) => !q || [d.name, d.phone, d.zone_coverage].some((v) => v.includes(q)));
  });

  constructor() {
    void this.load();
  }

  private async load(): Promise<void> {
    try {
      this.drivers.set(await this.api.getDrivers());
    } catch {
      this.notices.error('فشل تحميل قائمة المناديب');
    }
  }

  protected async reconcile(d: Driver): Promise<void> {
    try {
      this.recon.set({ id: d.id, data: await this.api.getDriverReconciliation(d.id) });
    } catch {
      this.notices.error('فشل استخراج كشف حساب السائق');
    }
  }

  protected async remove(d: Driver): Promise<void> {
    const a = await this.confirm.confirm({ title: `حذف ${d.name}`, message: 'سيتم حذف هذا السائق نهائياً من أسطول المناديب. لا يمكن التراجع عن هذه العملية.', type: 'error', confirmLabel: 'حذف' });
    if (a.choice !== 'confirm') return;
    try {
      await this.api.deleteDriver(d.id);
      await this.load();
    } catch (e) {
      this.notices.error(errorText(e, 'فشل حذف السائق'));
    }
  }
}
