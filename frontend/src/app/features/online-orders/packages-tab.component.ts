import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { RouterLink } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { OnlineOrdersService } from './online-orders.service';
import { Bundle } from './online-order-types';

/** Ready-made packages: the list, switching one on or off, deleting one; the form is a page of its own. */
@Component({
  selector: 'app-packages-management',
  imports: [FormsModule, RouterLink],
  styleUrls: ['../../shared/styles/order-forms.css', './online-orders.css'],
  template: `
    <div class="o-bar">
      <input class="k-input" placeholder="ابحث بالاسم أو الوسم أو الرمز" [ngModel]="search()" (ngModelChange)="search.set($event)" />
      <a class="btn btn--primary" data-testid="package-new" routerLink="/online-orders/packages/new">إنشاء باقة جديدة</a>
    </div>
    <div class="o-cards">
      @for (b of shown(); track b.id) {
        <article class="o-card" data-testid="package-card">
          <b>{{ b.name }}</b> <span class="muted">{{ b.code }} · {{ b.category_tag }}</span>
          <span>{{ b.items.length }} أصناف · <b dir="ltr">{{ b.package_price }}</b></span>
          <div class="o-actions">
            <a class="btn btn--small" data-testid="package-edit" [routerLink]="['/online-orders/packages', b.id, 'edit']">تعديل</a>
            <button type="button" class="btn btn--small" (click)="toggle(b)">{{ b.is_active ? 'تعطيل' : 'تفعيل' }}</button>
            <button type="button" class="btn btn--small btn--danger" (click)="remove(b)">حذف</button>
          </div>
        </article>
      } @empty { <p class="muted">لا باقات بعد.</p> }
    </div>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PackagesManagementComponent {
  private readonly api = inject(OnlineOrdersService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly bundles = signal<Bundle[]>([]);
  protected readonly search = signal('');
  protected readonly shown = computed(() => {
    const q = this.search().trim();
    return this.bundles().filter((b) => !q || [b.name, b.category_tag, b.code].some((v) => v.includes(q)));
  });

  constructor() {
    void this.load();
  }

  private async load(): Promise<void> {
    try {
      this.bundles.set(await this.api.getBundles());
    } catch {
      this.notices.error('فشل تحميل الباقات');
    }
  }

  protected async toggle(b: Bundle): Promise<void> {
    try {
      await this.api.updateBundle(b.id, { ...b, is_active: !b.is_active });
      this.notices.success(b.is_active ? 'تم تعطيل الباقة' : 'تم تفعيل الباقة');
      await this.load();
    } catch {
      this.notices.error('فشل حفظ الباقة');
    }
  }

  protected async remove(b: Bundle): Promise<void> {
    const a = await this.confirm.confirm({ title: `حذف ${b.name}`, message: 'سيتم حذف هذه الباقة نهائياً. لا يمكن التراجع عن هذه العملية.', type: 'error', confirmLabel: 'حذف' });
    if (a.choice !== 'confirm') return;
    try {
      await this.api.deleteBundle(b.id);
      await this.load();
    } catch {
      this.notices.error('فشل حذف الباقة');
    }
  }
}
