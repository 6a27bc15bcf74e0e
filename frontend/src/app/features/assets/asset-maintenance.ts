import { ChangeDetectionStrategy, Component, effect, inject, input, output, signal, untracked } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { moneyToText } from '../../core/money';
import { readMoneyEntry } from '../../shared/input/decimal-entry';
import { Asset, MAINTENANCE_TYPES, Maintenance } from './asset-rules';
import { AssetService } from './asset.service';
import { KitDateInput, KitForm, KitSubmit } from '../../shared';
import { MoneyPipe } from '../../core/regional/regional-pipes';

interface Draft {
  asset: string; maintenance_type: Maintenance['maintenance_type']; maintenance_date: string; description: string; cost: string;
  technician: string; next_maintenance_date: string; status: Maintenance['status'];
}

/** Maintenance records: a new one (the server updates the asset), marking one done, deleting; the upcoming ones apart. */
@Component({
  selector: 'app-asset-maintenance',
  imports: [MoneyPipe, KitDateInput, FormsModule, KitSubmit, KitForm],
  template: `
    @if (manage()) {
      <div class="p-card a-row2" data-testid="maintenance-form" kitForm>
        <label class="k-field">الأصل
          <select class="k-input" data-testid="maintenance-asset" [ngModel]="draft().asset" (ngModelChange)="edit({ asset: $event })">
            @for (a of assets(); track a.id) { <option [value]="'' + a.id">{{ a.name }}</option> }
          </select>
        </label>
        <label class="k-field">النوع
          <select class="k-input" [ngModel]="draft().maintenance_type" (ngModelChange)="edit({ maintenance_type: $event })">
            @for (t of types; track t[0]) { <option [value]="t[0]">{{ t[1] }}</option> }
          </select>
        </label>
        <label class="k-field">التاريخ <kit-date-input testId="maintenance-date" [value]="draft().maintenance_date" (valueChange)="edit({ maintenance_date: $event })" /></label>
        <label class="k-field">التكلفة <input class="k-input" inputmode="decimal" data-testid="maintenance-cost" [ngModel]="draft().cost" (ngModelChange)="edit({ cost: $event })" /></label>
        <label class="k-field">الفني <input class="k-input" [ngModel]="draft().technician" (ngModelChange)="edit({ technician: $event })" /></label>
        <label class="k-field">الموعد القادم <kit-date-input [value]="draft().next_maintenance_date" (valueChange)="edit({ next_maintenance_date: $event })" /></label>
        <label class="k-field">الحالة
          <select class="k-input" data-testid="maintenance-status" [ngModel]="draft().status" (ngModelChange)="edit({ status: $event })">
            <option value="completed">منتهية</option><option value="in_progress">جارية</option><option value="scheduled">مجدولة</option>
          </select>
        </label>
        <label class="k-field" style="grid-column: 1 / -1">الوصف <input class="k-input" data-testid="maintenance-description" [ngModel]="draft().description" (ngModelChange)="edit({ description: $event })" /></label>
        <div class="a-inline">
          @if (error()) { <span class="a-bad" data-testid="maintenance-error">{{ error() }}</span> }
          <button type="button" class="btn btn--primary" data-testid="maintenance-save" [disabled]="busy()" kitSubmit (kitSubmit)="save()">تسجيل الصيانة</button>
        </div>
      </div>
    }
    <div class="p-card">
      <h3>مواعيد الصيانة الدورية المستحقة والقادمة</h3>
      <table class="kit-plain-table">@for (m of upcoming(); track m.id) { <tr><td>{{ m.asset_name }}</td><td>{{ m.next_maintenance_date || m.maintenance_date }}</td><td>{{ m.description }}</td></tr> } @empty { <tr><td class="a-muted">لا مواعيد قادمة.</td></tr> }</table>
    </div>
    <div class="p-card">
      <table class="kit-plain-table" data-testid="maintenance-table">
        <thead><tr><th>التاريخ</th><th>الأصل</th><th>النوع</th><th>الوصف</th><th class="a-num">التكلفة</th><th>الحالة</th><th></th></tr></thead>
        <tbody>
          @for (m of records(); track m.id) {
            <tr data-testid="maintenance-row">
              <td>{{ m.maintenance_date }}</td><td>{{ m.asset_name }}</td><td>{{ m.maintenance_type_display ?? m.maintenance_type }}</td><td>{{ m.description }}</td>
              <td class="a-num">{{ m.cost | money: 'plain' }}</td><td>{{ m.status === 'completed' ? 'منتهية' : m.status === 'in_progress' ? 'جارية' : 'مجدولة' }}</td>
              <td class="p-actions">@if (manage()) {
                @if (m.status !== 'completed') { <button type="button" class="btn btn--small" data-testid="maintenance-done" (click)="done(m)">إنهاء</button> }
                <button type="button" class="btn btn--small btn--danger" (click)="remove(m)">حذف</button>
              }</td>
            </tr>
          } @empty { <tr><td colspan="7" class="a-muted">لا سجلات صيانة.</td></tr> }
        </tbody>
      </table>
    </div>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AssetMaintenancePanel {
  private readonly service = inject(AssetService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  readonly assets = input<Asset[]>([]);
  readonly chosen = input<Asset['id'] | null>(null);
  readonly manage = input(false);
  readonly today = input('');
  readonly changed = output<void>();
  protected readonly types = Object.entries(MAINTENANCE_TYPES);
  protected readonly records = signal<Maintenance[]>([]);
  protected readonly upcoming = signal<Maintenance[]>([]);
  protected readonly draft = signal<Draft>(this.blank(''));
  protected readonly error = signal<string | null>(null);
  protected readonly busy = signal(false);

  constructor() {
    effect(() => {
      const [assets, chosen, today] = [this.assets(), this.chosen(), this.today()];
      untracked(() => {
        const asset = chosen ?? assets[0]?.id ?? '';
        this.draft.update((d) => ({ ...d, asset: d.asset && !chosen ? d.asset : String(asset), maintenance_date: d.maintenance_date || today }));
      });
    });
    void this.load();
  }

  private blank(asset: string): Draft {
    return { asset, maintenance_type: 'preventive', maintenance_date: this.today(), description: '', cost: '0', technician: '', next_maintenance_date: '', status: 'completed' };
  }

  async load(): Promise<void> {
    try {
      const [records, upcoming] = await Promise.all([this.service.getMaintenanceRecords(), this.service.getUpcomingMaintenance()]);
      this.records.set(records);
      this.upcoming.set(upcoming);
    } catch (e) {
      console.warn('maintenance read failed', e);
    }
  }

  protected edit(p: Partial<Draft>): void {
    this.draft.update((d) => ({ ...d, ...p }));
  }

  async save(): Promise<void> {
    if (this.busy()) return;
    const d = this.draft();
    if (!d.asset) return void this.error.set('يجب اختيار الأصل');
    if (!d.description.trim()) return void this.error.set('يجب إدخال وصف الصيانة');
    const decimals = this.settings.shopDecimals();
    const cost = readMoneyEntry(d.cost || '0', decimals);
    if (!cost || !cost.ok) return void this.error.set(cost && !cost.ok ? cost.error : 'تكلفة غير صالحة');
    this.busy.set(true);
    this.error.set(null);
    try {
      await this.service.createMaintenance({ ...d, description: d.description.trim(), cost: moneyToText(cost.value, decimals), next_maintenance_date: d.next_maintenance_date || null,
        is_capitalized: false, service_provider: '', invoice_number: '' });
      this.notices.success('تم تسجيل عملية الصيانة وتحديث الأصل بنجاح');
      this.draft.set(this.blank(d.asset));
      await this.load();
      this.changed.emit();
    } catch {
      this.error.set('فشل تسجيل الصيانة.');
    } finally {
      this.busy.set(false);
    }
  }

  async done(m: Maintenance): Promise<void> {
    try {
      await this.service.updateMaintenance(m.id, { status: 'completed' });
      this.notices.success('سُجّلت الصيانة منتهية');
      await this.load();
      this.changed.emit();
    } catch {
      this.notices.error('فشل تحديث سجل الصيانة.');
    }
  }

  async remove(m: Maintenance): Promise<void> {
    const answer = await this.confirm.ask({ title: 'حذف سجل الصيانة', message: m.description, type: 'warning', confirmLabel: 'حذف' });
    if (answer.choice !== 'confirm') return;
    try {
      await this.service.deleteMaintenance(m.id);
      this.notices.success('حُذف السجل');
      await this.load();
    } catch {
      this.notices.error('فشل حذف السجل.');
    }
  }
}
