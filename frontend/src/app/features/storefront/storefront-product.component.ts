import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute, RouterLink } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { requestFailureText } from '../../core/session/http-errors';
import { BusyActions } from '../../shared';
import { QUALITY_CHECKS, galleryRoom, handleOf, normaliseSpecs, qualityScore } from './storefront-rules';
import { Listing, Row, StorefrontService } from './storefront.service';

/** One product's listing: texts, highlights, specs, its link and search preview, quality, and the gallery. */
@Component({
  selector: 'app-storefront-product',
  imports: [FormsModule, RouterLink],
  styleUrl: '../online-orders/online-orders.css',
  host: { class: 'p-screen', style: 'display: block; padding: 16px', '(input)': 'touch()', '(change)': 'touch()' },
  template: `
    <a routerLink="/online-orders/storefront" [queryParams]="{ tab: 'products' }">← أصناف المتجر</a>
    @if (listing(); as l) {
      <h1>{{ l.product_name }}</h1>
      <div class="o-form">
        <label><input type="checkbox" [(ngModel)]="form.is_listed" [disabled]="!canEdit" /> ظاهر في المتجر</label>
        <label><input type="checkbox" [(ngModel)]="form.is_featured" [disabled]="!canEdit || !form.is_listed" /> مميّز</label>
        <label>العنوان <input class="k-input" maxlength="200" data-testid="listing-title" [(ngModel)]="form.title" [readonly]="!canEdit" /></label>
        <label>وصف قصير <input class="k-input" maxlength="300" [(ngModel)]="form.short_description" [readonly]="!canEdit" /></label>
        <label>الوصف <textarea class="k-input" maxlength="5000" rows="4" [(ngModel)]="form.description" [readonly]="!canEdit"></textarea></label>
        <fieldset class="k-card"><legend>نقاط المميزات</legend>
          @for (h of form.highlights; track $index; let i = $index) { <input class="k-input" maxlength="200" [(ngModel)]="form.highlights[i]" [readonly]="!canEdit" /> }
          @if (canEdit && form.highlights.length < 10) { <button type="button" class="btn btn--small" (click)="form.highlights.push('')">إضافة نقطة</button> }
        </fieldset>
        <fieldset class="k-card"><legend>المواصفات</legend>
          @for (s of form.specs; track $index; let i = $index) {
            <div class="o-bar"><input class="k-input" maxlength="60" placeholder="الخاصية" data-testid="spec-label" [(ngModel)]="s.label" /><input class="k-input" maxlength="200" placeholder="القيمة" data-testid="spec-value" [(ngModel)]="s.value" /></div>
          }
          @if (canEdit && form.specs.length < 20) { <button type="button" class="btn btn--small" data-testid="spec-add" (click)="form.specs.push({ label: '', value: '' })">إضافة خاصية</button> }
        </fieldset>
        <label>رابط الصنف <input class="k-input" dir="ltr" maxlength="120" data-testid="listing-handle" [(ngModel)]="form.handle" [readonly]="!canEdit" /></label>
        <p class="muted" dir="ltr" data-testid="listing-link">{{ link() }}</p>
        <p>الجودة: <b data-testid="listing-quality">{{ score() }}٪</b> — @for (c of checks(); track c.label) { <span [class.muted]="!c.ok">{{ c.ok ? '✓' : '✗' }} {{ c.label }} </span> }</p>
        <fieldset class="k-card" data-testid="gallery"><legend>المعرض ({{ l.images.length }}/10)</legend>
          <div class="o-bar">@for (img of l.images; track img.id) { <span class="tag">{{ img.alt_text || 'صورة' }} <button type="button" class="btn btn--small" (click)="removeImage(img.id)">×</button></span> }</div>
          @if (canEdit) { <input type="file" accept="image/*" multiple data-testid="gallery-input" [disabled]="uploading() > 0" (change)="upload($any($event.target))" /> }
          @if (uploading()) { <span class="muted">جارٍ رفع {{ uploading() }} صور…</span> }
        </fieldset>
        @if (canEdit) { <button type="button" class="btn btn--primary" data-testid="listing-save" [disabled]="busy.isBusy('save')" (click)="save()">حفظ</button> }
      </div>
    }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class StorefrontProductComponent {
  private readonly api = inject(StorefrontService);
  private readonly notices = inject(NoticeService);
  private readonly id = inject(ActivatedRoute).snapshot.paramMap.get('id') ?? '';
  protected readonly canEdit = inject(AuthService).can('online_orders.manage');
  protected readonly busy = new BusyActions();
  protected readonly listing = signal<Listing | null>(null);
  private readonly store = signal<Row | null>(null);
  protected readonly uploading = signal(0);
  private readonly revision = signal(0);
  protected form = { is_listed: false, is_featured: false, title: '', short_description: '', description: '', highlights: [] as string[], specs: [] as { label: string; value: string }[], handle: '', seo_title: '', seo_description: '', compare_at_price: '', sort_order: 0 };

  protected readonly link = computed(() => {
    this.revision();
    const l = this.listing();
    const base = String(this.store()?.['public_url'] ?? '').replace(/\/+$/, '');
    return l ? `${base}/p/${encodeURIComponent(handleOf(this.form.handle, l.handle, this.form.title || l.display_name))}` : '';
  });
  private readonly quality = computed(() => {
    this.revision();
    const l = this.listing();
    return {
      galleryCount: l?.images.length ?? 0, tillImage: !!l?.image, description: this.form.description, highlights: this.form.highlights,
      seoDescription: this.form.seo_description, shortDescription: this.form.short_description,
    };
  });
  protected readonly score = computed(() => qualityScore(this.quality()));
  protected readonly checks = computed(() => QUALITY_CHECKS.map((c) => ({ label: c.label, ok: c.pass(this.quality()) })));

  /** The form changed: the link, the preview and the quality follow. */
  protected touch(): void {
    this.revision.update((n) => n + 1);
  }

  constructor() {
    void this.load();
    void this.api.getSettings().then((s) => this.store.set(s), () => undefined);
  }

  private async load(): Promise<void> {
    try {
      const l = await this.api.getListing(this.id);
      this.listing.set(l);
      this.form = {
        is_listed: l.is_listed, is_featured: l.is_featured, title: l.title, short_description: l.short_description, description: l.description, highlights: [...l.highlights],
        specs: l.specs.map((s) => ({ ...s })), handle: l.handle, seo_title: l.seo_title, seo_description: l.seo_description, compare_at_price: l.compare_at_price ?? '', sort_order: l.sort_order,
      };
      this.revision.update((n) => n + 1);
    } catch {
      this.notices.error('تعذّر تحميل الصنف');
    }
  }

  protected async save(): Promise<void> {
    const l = this.listing();
    if (!l) return;
    const specs = normaliseSpecs(this.form.specs);
    if (specs.error) return void this.notices.error(specs.error);
    await this.busy.run('save', async () => {
      const f = this.form;
      const body = {
        is_listed: f.is_listed, is_featured: f.is_featured, title: f.title.trim(), short_description: f.short_description.trim(), description: f.description.trim(),
        highlights: f.highlights.map((h) => h.trim()).filter(Boolean), specs: specs.specs, handle: handleOf(f.handle, l.handle, f.title || l.display_name),
        seo_title: f.seo_title.trim(), seo_description: f.seo_description.trim(), compare_at_price: String(f.compare_at_price).trim() || null, sort_order: Math.max(0, Math.floor(Number(f.sort_order) || 0)),
      };
      try {
        const saved = await this.api.updateListing(l.id, body);
        this.listing.set(saved);
        this.notices.success(saved.is_listed ? 'تم الحفظ — يظهر للزبائن الآن' : 'تم الحفظ (الصنف مخفي من المتجر)');
      } catch (e) {
        this.notices.error(requestFailureText(e, 'فشل حفظ الصنف'));
      }
    });
  }

  /**
   * One batch at a time: the room counts the pictures still uploading; files
   * that are not images are left out; each failure is told and the next file still goes up.
   */
  protected async upload(input: HTMLInputElement): Promise<void> {
    const l = this.listing();
    const files = [...(input.files ?? [])].filter((f) => f.type.startsWith('image/'));
    input.value = '';
    if (!l || !files.length || this.uploading() > 0) return;
    const room = galleryRoom(files.length, l.images.length, this.uploading());
    if (room.message) (room.take ? this.notices.warning : this.notices.error).call(this.notices, room.message);
    const batch = files.slice(0, room.take);
    this.uploading.set(batch.length);
    for (const file of batch) {
      try {
        const img = await this.api.uploadListingImage(l.id, file);
        this.listing.update((x) => (x ? { ...x, images: [...x.images, img] } : x));
      } catch (e) {
        this.notices.error(`«${file.name}»: ${requestFailureText(e, 'فشل الرفع')}`);
      }
      this.uploading.update((n) => n - 1);
    }
    this.revision.update((n) => n + 1);
  }

  protected async removeImage(id: number | string): Promise<void> {
    try {
      await this.api.deleteListingImage(id);
      this.listing.update((x) => (x ? { ...x, images: x.images.filter((i) => i.id !== id) } : x));
      this.revision.update((n) => n + 1);
    } catch {
      this.notices.error('فشل حذف الصورة');
    }
  }
}
