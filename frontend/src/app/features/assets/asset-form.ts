import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute, Router } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { Asset, AssetCategory, AssetDraft, STATUS_LABELS, assetBody, assetFormError, blankAsset, typePrice } from './asset-rules';
import { AssetService } from './asset.service';
import { KitDateInput, KitForm, KitSubmit } from '../../shared';

/** A new asset or an edit of one; the server works out depreciation from what is sent. */
@Component({
  selector: 'app-asset-form',
  imports: [KitDateInput, FormsModule, OfflineGate, KitSubmit, KitForm],
  template: `
    <section class="p-screen p-form" dir="rtl" data-testid="asset-form" kitForm>
      <header class="p-head"><div class="p-head__text"><h1>{{ id ? 'تعديل بيانات الأصل' : 'إضافة أصل جديد' }}</h1></div></header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else {
        <div class="p-card a-row2">
          <label class="k-field">اسم الأصل <input class="k-input" data-testid="asset-name" [ngModel]="d().name" (ngModelChange)="edit({ name: $event })" /></label>
          <label class="k-field">التصنيف
            <select class="k-input" [ngModel]="d().category" (ngModelChange)="edit({ category: $event })">
              <option value="">عام</option>
              @for (c of categories(); track c.id) { <option [value]="'' + c.id">{{ c.name }}</option> }
            </select>
          </label>
          <label class="k-field">رمز الأصل <input class="k-input" [ngModel]="d().asset_code" (ngModelChange)="edit({ asset_code: $event })" /></label>
          <label class="k-field">الرقم التسلسلي <input class="k-input" [ngModel]="d().serial_number" (ngModelChange)="edit({ serial_number: $event })" /></label>
          <label class="k-field">العلامة التجارية <input class="k-input" [ngModel]="d().brand" (ngModelChange)="edit({ brand: $event })" /></label>
          <label class="k-field">الموديل <input class="k-input" [ngModel]="d().model_number" (ngModelChange)="edit({ model_number: $event })" /></label>
          <label class="k-field">تاريخ الشراء <kit-date-input testId="asset-date" [value]="d().purchase_date" (valueChange)="edit({ purchase_date: $event })" /></label>
          <label class="k-field">تكلفة الشراء <input class="k-input" inputmode="decimal" data-testid="asset-price" [ngModel]="d().purchase_price" (ngModelChange)="price($event)" /></label>
          <label class="k-field">القيمة الدفترية <input class="k-input" inputmode="decimal" data-testid="asset-book-value" [ngModel]="d().current_value" (ngModelChange)="book($event)" /></label>
          <label class="k-field">العمر الإنتاجي (أشهر) <input class="k-input" inputmode="numeric" [ngModel]="d().lifespan_months" (ngModelChange)="edit({ lifespan_months: $event })" /></label>
          <label class="k-field">قيمة الخردة <input class="k-input" inputmode="decimal" [ngModel]="d().salvage_value" (ngModelChange)="edit({ salvage_value: $event })" /></label>
          <label class="k-field">الحالة
            <select class="k-input" [ngModel]="d().status" (ngModelChange)="edit({ status: $event })">
              @for (s of statuses; track s[0]) { <option [value]="s[0]">{{ s[1] }}</option> }
            </select>
          </label>
          <label class="k-field">القسم <input class="k-input" [ngModel]="d().department" (ngModelChange)="edit({ department: $event })" /></label>
          <label class="k-field">الموقع <input class="k-input" [ngModel]="d().location_details" (ngModelChange)="edit({ location_details: $event })" /></label>
          <label class="k-field">نهاية الضمان <kit-date-input [value]="d().warranty_expiry_date" (valueChange)="edit({ warranty_expiry_date: $event })" /></label>
          <label class="k-field" style="grid-column: 1 / -1">ملاحظات <input class="k-input" [ngModel]="d().notes" (ngModelChange)="edit({ notes: $event })" /></label>
        </div>
        <div class="a-inline">
          @if (error()) { <span class="a-bad" data-testid="asset-error">{{ error() }}</span> }
          <span class="spacer"></span>
          <button type="button" class="btn btn--primary" data-testid="asset-save" [disabled]="saving()" kitSubmit (kitSubmit)="save()">حفظ</button>
          <button type="button" class="btn" (click)="back()">رجوع</button>
        </div>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AssetFormComponent {
  private readonly service = inject(AssetService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly router = inject(Router);
  protected readonly id = inject(ActivatedRoute).snapshot.paramMap.get('id');
  protected readonly statuses = Object.entries(STATUS_LABELS);
  protected readonly screen = new FallbackScreen<true>(() => this.load());
  protected readonly d = signal<AssetDraft>(blankAsset(inject(AccountingService).shopToday()));
  protected readonly categories = signal<AssetCategory[]>([]);
  protected readonly error = signal<string | null>(null);
  protected readonly saving = signal(false);
  private bookEdited = false;
  private readonly decimals = computed(() => this.settings.shopDecimals());

  constructor() {
    void this.load();
  }

  async load(): Promise<void> {
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      const [categories, asset] = await Promise.all([this.service.getCategories(), this.id ? this.service.getAsset(this.id) : Promise.resolve(null)]);
      this.categories.set(categories.filter((c) => c.is_active !== false));
      if (asset) this.d.set(draftOf(asset));
      this.screen.show({ data: true, fromCache: false, savedAt: null });
    } catch (e) {
      if (this.screen.failed(e)) return;
      if (this.id) {
        this.notices.error('تعذر تحميل بيانات الأصل');
        this.back();
      }
    }
  }

  protected edit(p: Partial<AssetDraft>): void {
    this.d.update((d) => ({ ...d, ...p }));
  }

  protected price(v: string): void {
    this.d.update((d) => typePrice(d, v, !this.id, this.bookEdited));
  }

  protected book(v: string): void {
    this.bookEdited = true;
    this.edit({ current_value: v });
  }

  protected back(): void {
    void this.router.navigateByUrl('/assets');
  }

  async save(): Promise<void> {
    if (this.saving()) return;
    const d = this.d();
    const invalid = assetFormError(d, this.decimals());
    if (invalid) return void this.error.set(invalid);
    this.saving.set(true);
    this.error.set(null);
    try {
      const body = assetBody(d, this.decimals());
      if (this.id) await this.service.updateAsset(this.id, body);
      else await this.service.createAsset(body);
      this.notices.success(`${this.id ? 'تم حفظ تعديلات الأصل' : 'تم إضافة الأصل'} "${d.name.trim()}" بنجاح`);
      this.back();
    } catch {
      this.error.set(this.id ? 'فشل حفظ التعديلات' : 'فشل تسجيل الأصل. تأكد من صحة الحقول.');
    } finally {
      this.saving.set(false);
    }
  }
}

function draftOf(a: Asset): AssetDraft {
  const s = (v: unknown) => (v === null || v === undefined ? '' : String(v));
  return { name: a.name, category: s(a.category), asset_code: s(a.asset_code), serial_number: s(a.serial_number), brand: s(a.brand), model_number: s(a.model_number),
    purchase_date: s(a.purchase_date), purchase_price: s(a.purchase_price), current_value: s(a.current_value), lifespan_months: s(a.lifespan_months ?? 60),
    salvage_value: s(a.salvage_value ?? '0'), status: a.status, department: s(a.department), location_details: s(a.location_details),
    warranty_expiry_date: s(a.warranty_expiry_date), notes: s(a.notes) };
}
