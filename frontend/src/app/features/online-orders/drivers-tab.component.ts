import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { BusyActions } from '../../shared';
import { errorText } from './online-order-rules';
import { OnlineOrdersService } from './online-orders.service';
import { Driver, DriverReconciliation, Id } from './online-order-types';

const EMPTY = { id: null as Id | null, name: '', phone: '', alt_phone: '', vehicle_info: '', zone_coverage: '', notes: '', is_active: true };

/** The drivers, their cash on the road, and their form. */
@Component({
  selector: 'app-drivers-management',
  imports: [FormsModule],
  styleUrl: './online-orders.css',
  template: `
    <div class="o-bar">
      <input class="k-input" placeholder="ابحث بالاسم أو الهاتف أو منطقة التغطية" [ngModel]="search()" (ngModelChange)="search.set($event)" />
      <button type="button" class="btn btn--primary" data-testid="driver-new" (click)="edit(null)">إضافة مندوب جديد</button>
    </div>
    @if (form(); as f) {
      <form class="o-form k-card" data-testid="driver-form" (ngSubmit)="save()">
        <label>اسم السائق <input class="k-input" name="name" data-testid="driver-name" [(ngModel)]="f.name" /></label>
        <label>رقم الهاتف <input class="k-input" name="phone" dir="ltr" data-testid="driver-phone" [(ngModel)]="f.phone" /></label>
        <label>هاتف آخر <input class="k-input" name="alt" dir="ltr" [(ngModel)]="f.alt_phone" /></label>
        <label>المركبة <input class="k-input" name="vehicle" [(ngModel)]="f.vehicle_info" /></label>
        <label>مناطق التغطية <input class="k-input" name="zone" [(ngModel)]="f.zone_coverage" /></label>
        <label><input type="checkbox" name="active" [(ngModel)]="f.is_active" /> نشط</label>
        <div class="o-bar"><button type="submit" class="btn btn--primary" data-testid="driver-save" [disabled]="busy.isBusy('save')">حفظ</button><button type="button" class="btn" (click)="form.set(null)">إلغاء</button></div>
      </form>
    }
    <div class="o-cards">
      @for (d of shown(); track d.id) {
        <article class="o-card" data-testid="driver-card">
          <b>{{ d.name }}</b> <span dir="ltr">{{ d.phone }}</span>
          <span class="muted">{{ d.vehicle_info }} · {{ d.zone_coverage }}</span>
          <span>على الطريق {{ d.active_orders_count }} · مسلّمة {{ d.delivered_orders_count }} · {{ d.is_active ? 'نشط' : 'موقوف' }}</span>
          @if (recon()?.id === d.id) {
            @if (recon()!.data; as r) {
              <span data-testid="driver-recon">على الطريق {{ r.with_driver_count }} · مسلّمة {{ r.delivered_count }} · مرتجعة {{ r.returned_count }} · عهدة نقدية <b dir="ltr">{{ r.total_with_driver_cash }}</b> · المحصّل <b dir="ltr">{{ r.total_revenue_collected }}</b></span>
            }
          }
          <div class="o-actions">
            <button type="button" class="btn btn--small" (click)="reconcile(d)">تصفية العهدة والكاش</button>
            <button type="button" class="btn btn--small" (click)="edit(d)">تعديل</button>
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
  protected readonly busy = new BusyActions();
  protected readonly drivers = signal<Driver[]>([]);
  protected readonly search = signal('');
  protected readonly form = signal<typeof EMPTY | null>(null);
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

  protected edit(d: Driver | null): void {
    this.form.set(d ? { ...EMPTY, ...d } : { ...EMPTY });
  }

  protected async save(): Promise<void> {
    const f = this.form();
    if (!f) return;
    if (!f.name.trim()) return void this.notices.error('الرجاء إدخال اسم السائق');
    if (!f.phone.trim()) return void this.notices.error('الرجاء إدخال رقم الهاتف');
    await this.busy.run('save', async () => {
      const { id, ...body } = f;
      try {
        if (id === null) {
          await this.api.createDriver(body);
          this.notices.success(`تم إضافة السائق "${body.name.trim()}" لأسطول المناديب بنجاح`);
        } else {
          await this.api.updateDriver(id, body);
          this.notices.success(`تم حفظ بيانات السائق "${body.name.trim()}" بنجاح`);
        }
        this.form.set(null);
        await this.load();
      } catch (e) {
        this.notices.error(errorText(e, 'فشل حفظ بيانات السائق'));
      }
    });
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
