import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { ActivatedRoute } from '@angular/router';
import { LeaveCheck } from '../../shared/form/leave.guard';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { BusyActions, FormState, KitFormField, KitSaveKey, injectFormHost, leaveWhenSaved } from '../../shared';
import { errorText } from './online-order-rules';
import { OnlineOrdersService } from './online-orders.service';
import { Driver } from './online-order-types';

type DriverValue = Omit<Driver, 'id' | 'active_orders_count' | 'delivered_orders_count'>;

type TextField = Exclude<keyof DriverValue, 'is_active'>;

const BACK = '/online-orders?tab=drivers';

const FIELDS: { key: TextField; label: string; ltr?: boolean; required?: boolean }[] = [
  { key: 'name', label: 'اسم السائق', required: true },
  { key: 'phone', label: 'رقم الهاتف', ltr: true, required: true },
  { key: 'alt_phone', label: 'هاتف آخر', ltr: true },
  { key: 'vehicle_info', label: 'المركبة' },
  { key: 'zone_coverage', label: 'مناطق التغطية' },
  { key: 'notes', label: 'ملاحظات' },
];

/** Adding a delivery driver to the fleet, or editing one. */
@Component({
  selector: 'app-driver-form',
  imports: [KitFormField, KitSaveKey],
  styleUrls: ['../../shared/styles/order-forms.css', './online-orders.css'],
  template: `
    <section class="o-form k-card" data-testid="driver-form" (kitSaveKey)="save()">
      <h1>{{ editId ? 'تعديل بيانات المندوب' : 'إضافة مندوب جديد' }}</h1>
      @for (f of fields; track f.key) {
        <kit-form-field [label]="f.label" [required]="!!f.required" [dirty]="form.isDirty(f.key)">
          <input class="k-input" [attr.dir]="f.ltr ? 'ltr' : null" [attr.data-testid]="'driver-' + f.key" [value]="v()[f.key]" (input)="form.set(f.key, $any($event.target).value)" />
        </kit-form-field>
      }
      <label><input type="checkbox" data-testid="driver-active" [checked]="v().is_active" (change)="form.set('is_active', $any($event.target).checked)" /> نشط ويستلم طلبات</label>
      <div class="o-bar">
        <button type="button" class="btn btn--primary" data-testid="driver-save" [disabled]="busy.isBusy('save') || loading()" (click)="save()">حفظ</button>
        <button type="button" class="btn" (click)="host.done(false, back)">إلغاء</button>
      </div>
    </section>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DriverFormComponent implements LeaveCheck {
  protected readonly host = injectFormHost();
  private readonly api = inject(OnlineOrdersService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly busy = new BusyActions();
  protected readonly back = BACK;
  protected readonly fields = FIELDS;
  protected readonly editId = inject(ActivatedRoute).snapshot.paramMap.get('id');
  protected readonly form = new FormState<DriverValue>({ name: '', phone: '', alt_phone: '', vehicle_info: '', zone_coverage: '', notes: '', is_active: true });
  protected readonly v = this.form.value;
  protected readonly loading = signal(!!this.editId);

  constructor() {
    if (this.editId) void this.load(this.editId);
  }

  private async load(id: string): Promise<void> {
    try {
      const d = (await this.api.getDrivers()).find((x) => String(x.id) === id);
      if (!d) {
        this.notices.error('لم يتم العثور على السائق');
        return this.host.done(false, BACK);
      }
      this.form.reset({
        name: d.name, phone: d.phone, alt_phone: d.alt_phone ?? '', vehicle_info: d.vehicle_info ?? '', zone_coverage: d.zone_coverage ?? '', notes: d.notes ?? '', is_active: d.is_active,
      });
    } catch {
      this.notices.error('فشل تحميل قائمة المناديب');
    } finally {
      this.loading.set(false);
    }
  }

  canLeave(): boolean | Promise<boolean> {
    return leaveWhenSaved(this.form, this.confirm);
  }

  protected async save(): Promise<void> {
    const v = this.v();
    if (!v.name.trim()) return void this.notices.error('الرجاء إدخال اسم السائق');
    if (!v.phone.trim()) return void this.notices.error('الرجاء إدخال رقم الهاتف');
    const body = Object.fromEntries(Object.entries(v).map(([k, x]) => [k, typeof x === 'string' ? x.trim() : x])) as unknown as DriverValue;
    await this.busy.run('save', async () => {
      try {
        if (this.editId) {
          await this.api.updateDriver(this.editId, { ...body });
          this.notices.success(`تم حفظ بيانات السائق "${body.name}" بنجاح`);
        } else {
          await this.api.createDriver({ ...body });
          this.notices.success(`تم إضافة السائق "${body.name}" لأسطول المناديب بنجاح`);
        }
        this.form.markSaved();
        this.host.done(true, BACK);
      } catch (e) {
        this.notices.error(errorText(e, 'فشل حفظ بيانات السائق'));
      }
    });
  }
}
