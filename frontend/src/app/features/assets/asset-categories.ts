import { ChangeDetectionStrategy, Component, inject, input, output, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { NoticeService } from '../../core/notices/notice.service';
import { AssetCategory } from './asset-rules';
import { AssetService } from './asset.service';

interface Draft { id: AssetCategory['id'] | null; name: string; code: string; description: string; rate: string; months: string; active: boolean }

const blank = (): Draft => ({ id: null, name: '', code: '', description: '', rate: '20', months: '60', active: true });

/** Asset categories with their depreciation rate and lifespan. */
@Component({
  selector: 'app-asset-categories',
  imports: [FormsModule],
  template: `
    @if (manage()) {
      <div class="p-card a-row2" data-testid="category-form">
        <label class="k-field">الاسم <input class="k-input" data-testid="category-name" [ngModel]="draft().name" (ngModelChange)="edit({ name: $event })" /></label>
        <label class="k-field">الرمز <input class="k-input" [ngModel]="draft().code" (ngModelChange)="edit({ code: $event })" /></label>
        <label class="k-field">نسبة الإهلاك السنوية (%) <input class="k-input" inputmode="decimal" [ngModel]="draft().rate" (ngModelChange)="edit({ rate: $event })" /></label>
        <label class="k-field">العمر بالأشهر <input class="k-input" inputmode="numeric" [ngModel]="draft().months" (ngModelChange)="edit({ months: $event })" /></label>
        <label class="a-inline"><input type="checkbox" [ngModel]="draft().active" (ngModelChange)="edit({ active: $event })" /> نشط</label>
        <div class="a-inline">
          @if (error()) { <span class="a-bad" data-testid="category-error">{{ error() }}</span> }
          <button type="button" class="btn btn--primary" data-testid="category-save" [disabled]="busy()" (click)="save()">حفظ التصنيف</button>
        </div>
      </div>
    }
    <div class="p-card">
      <table class="kit-plain-table" data-testid="categories-table">
        <thead><tr><th>التصنيف</th><th>الإهلاك</th><th>العمر</th><th>الأصول</th><th></th></tr></thead>
        <tbody>
          @for (c of categories(); track c.id) {
            <tr data-testid="category-row">
              <td><strong>{{ c.name }}</strong> <span class="a-muted">{{ c.code }}</span></td>
              <td>{{ c.depreciation_rate_percent }}%</td>
              <td>{{ c.default_lifespan_months }} شهراً ({{ years(c.default_lifespan_months) }} سنة)</td>
              <td>{{ c.assets_count ?? 0 }}</td>
              <td class="p-actions">@if (manage()) {
                <button type="button" class="btn btn--small" (click)="draft.set({ id: c.id, name: c.name, code: c.code ?? '', description: c.description ?? '', rate: '' + c.depreciation_rate_percent, months: '' + c.default_lifespan_months, active: c.is_active })">تعديل</button>
                <button type="button" class="btn btn--small btn--danger" data-testid="category-delete" (click)="remove(c)">حذف</button>
              }</td>
            </tr>
          }
        </tbody>
      </table>
    </div>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AssetCategoriesPanel {
  private readonly service = inject(AssetService);
  private readonly notices = inject(NoticeService);
  readonly categories = input<AssetCategory[]>([]);
  readonly manage = input(false);
  readonly changed = output<void>();
  protected readonly draft = signal<Draft>(blank());
  protected readonly error = signal<string | null>(null);
  protected readonly busy = signal(false);

  protected edit(p: Partial<Draft>): void {
    this.draft.update((d) => ({ ...d, ...p }));
  }

  protected years(months: number): string {
    return String(Math.round((months / 12) * 10) / 10);
  }

  async save(): Promise<void> {
    if (this.busy()) return;
    const d = this.draft();
    if (!d.name.trim()) return void this.error.set('يجب إدخال اسم التصنيف');
    this.busy.set(true);
    this.error.set(null);
    try {
      await this.service.saveCategory(d.id, { name: d.name.trim(), code: d.code.trim(), description: d.description.trim(), depreciation_rate_percent: d.rate.trim() || '20',
        default_lifespan_months: Number.parseInt(d.months, 10) > 0 ? Number.parseInt(d.months, 10) : 60, is_active: d.active });
      this.notices.success('تم حفظ التصنيف بنجاح');
      this.draft.set(blank());
      this.changed.emit();
    } catch {
      this.error.set('فشل حفظ التصنيف.');
    } finally {
      this.busy.set(false);
    }
  }

  async remove(c: AssetCategory): Promise<void> {
    try {
      await this.service.deleteCategory(c.id);
      this.changed.emit();
    } catch {
      this.notices.error('تعذر حذف التصنيف أو أنه مستخدم في أصول حالية.');
    }
  }
}
