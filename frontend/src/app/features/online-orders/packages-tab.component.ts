import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { BusyActions } from '../../shared';
import { OnlineOrdersService } from './online-orders.service';
import { Bundle } from './online-order-types';

/** Ready-made packages: the list, switching one on or off, and a new package. */
@Component({
  selector: 'app-packages-management',
  imports: [FormsModule],
  styleUrl: './online-orders.css',
  template: `
    <div class="o-bar">
      <input class="k-input" placeholder="ابحث بالاسم أو الوسم أو الرمز" [ngModel]="search()" (ngModelChange)="search.set($event)" />
      <button type="button" class="btn btn--primary" (click)="startNew()">إنشاء باقة جديدة</button>
    </div>
    @if (draft(); as d) {
      <form class="o-form k-card" (ngSubmit)="create()">
        <label>اسم الباقة <input class="k-input" name="name" [(ngModel)]="d.name" /></label>
        <label>الرمز <input class="k-input" name="code" [(ngModel)]="d.code" /></label>
        <label>السعر الإجمالي <input class="k-input" name="price" dir="ltr" [(ngModel)]="d.package_price" /></label>
        <label>الوصف <input class="k-input" name="desc" [(ngModel)]="d.description" /></label>
        <div class="o-bar"><button type="submit" class="btn btn--primary" [disabled]="busy.isBusy('create')">حفظ</button><button type="button" class="btn" (click)="draft.set(null)">إلغاء</button></div>
      </form>
    }
    <div class="o-cards">
      @for (b of shown(); track b.id) {
        <article class="o-card" data-testid="package-card">
          <b>{{ b.name }}</b> <span class="muted">{{ b.code }} · {{ b.category_tag }}</span>
          <span>{{ b.items.length }} أصناف · <b dir="ltr">{{ b.package_price }}</b></span>
          <div class="o-actions">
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
  protected readonly busy = new BusyActions();
  protected readonly bundles = signal<Bundle[]>([]);
  protected readonly search = signal('');
  protected readonly draft = signal<{ name: string; code: string; package_price: string; description: string } | null>(null);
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

  protected startNew(): void {
    this.draft.set({ name: '', code: '', package_price: '', description: '' });
  }

  protected async create(): Promise<void> {
    const d = this.draft();
    if (!d) return;
    if (!d.name.trim()) return void this.notices.error('الرجاء إدخال اسم الباقة');
    if (!(Number(d.package_price) > 0)) return void this.notices.error('الرجاء تحديد سعر إجمالي للباقة أكبر من صفر');
    await this.busy.run('create', async () => {
      try {
        await this.api.createBundle({ ...d, name: d.name.trim(), is_active: true, items: [] });
        this.notices.success(`تم إنشاء ونشر الباقة "${d.name.trim()}" بنجاح`);
        this.draft.set(null);
        await this.load();
      } catch {
        this.notices.error('فشل إنشاء الباقة');
      }
    });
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
