import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute, RouterLink } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { requestFailureText } from '../../core/session/http-errors';
import { BusyActions, KitFileInput } from '../../shared';
import { LeaveCheck } from '../../shared/form/leave.guard';
import { ConfirmService } from '../../core/notices/confirm.service';
import { QUALITY_CHECKS, galleryRoom, handleOf, movedPicture, normaliseSpecs, qualityScore, searchPreview } from './storefront-rules';
import { Listing, ListingRow, Row, StorefrontService } from './storefront.service';

/** One product's listing: texts, highlights, specs, its link and search preview, quality, and the gallery. */
@Component({
  selector: 'app-storefront-product',
  imports: [FormsModule, RouterLink, KitFileInput],
  styleUrl: '../../shared/styles/order-forms.css',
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
        <label>عنوان محرّكات البحث <input class="k-input" maxlength="120" data-testid="listing-seo-title" [(ngModel)]="form.seo_title" [readonly]="!canEdit" /></label>
        <label>وصف محرّكات البحث <textarea class="k-input" maxlength="300" rows="2" data-testid="listing-seo-description" [(ngModel)]="form.seo_description" [readonly]="!canEdit"></textarea></label>
        @if (preview(); as pv) {
          <div class="s-preview k-card" data-testid="search-preview" aria-label="معاينة نتيجة البحث">
            <span class="s-preview__link" dir="ltr">{{ link() }}</span>
            <b class="s-preview__title" data-testid="search-preview-title">{{ pv.title }}</b>
            <span data-testid="search-preview-description">{{ pv.description }}</span>
            @if (pv.titleTooLong) { <small class="k-alert k-alert--warning">العنوان أطول من 60 حرفاً: تقصّه محرّكات البحث.</small> }
            @if (pv.descriptionTooLong) { <small class="k-alert k-alert--warning">الوصف أطول من 160 حرفاً: تقصّه محرّكات البحث.</small> }
          </div>
        }
        <p>الجودة: <b data-testid="listing-quality">{{ score() }}٪</b> — @for (c of checks(); track c.label) { <span [class.muted]="!c.ok">{{ c.ok ? '✓' : '✗' }} {{ c.label }} </span> }</p>
        <fieldset class="k-card" data-testid="gallery"><legend>المعرض ({{ l.images.length }}/10)</legend>
          <ol class="s-gallery">
            @for (img of l.images; track img.id; let i = $index, first = $first, last = $last) {
              <li data-testid="gallery-item" [attr.data-id]="img.id">
                <img [src]="img.image" [alt]="img.alt_text || l.display_name" />
                @if (first) { <small class="muted">صورة البطاقة</small> }
                <input class="k-input" maxlength="200" placeholder="وصف الصورة (نص بديل)" data-testid="gallery-alt" [value]="img.alt_text" [readonly]="!canEdit" (change)="saveAlt(img, $any($event.target).value)" />
                @if (canEdit) {
                  <span class="o-actions">
                    <button type="button" class="btn btn--small" aria-label="تقديم" data-testid="gallery-up" [disabled]="first" (click)="movePicture(i, -1)">↑</button>
                    <button type="button" class="btn btn--small" aria-label="تأخير" data-testid="gallery-down" [disabled]="last" (click)="movePicture(i, 1)">↓</button>
                    <button type="button" class="btn btn--small btn--danger" aria-label="حذف" (click)="removeImage(img.id)">×</button>
                  </span>
                }
              </li>
            }
          </ol>
          @if (canEdit && l.image) { <button type="button" class="btn btn--small" data-testid="gallery-copy-till" [disabled]="busy.isBusy('copy')" (click)="copyTillPicture(l.id)">نسخ صورة الكاشير إلى المعرض</button> }
          @if (canEdit) { @for (v of tillVariants(); track v.id) { <button type="button" class="btn btn--small" [disabled]="busy.isBusy('copy')" (click)="copyTillPicture(v.id)">نسخ صورة {{ v.label }}</button> } }
          @if (canEdit) { <kit-file-input accept="image/*" [multiple]="true" testId="gallery-input" [disabled]="uploading() > 0" (picked)="upload($any($event.target))" /> }
          @if (uploading()) { <span class="muted">جارٍ رفع {{ uploading() }} صور…</span> }
        </fieldset>
        @if (canEdit) {
          <div class="o-bar">
            <button type="button" class="btn btn--primary" data-testid="listing-save" [disabled]="busy.isBusy('save')" (click)="save()">حفظ</button>
            <button type="button" class="btn" data-testid="listing-undo" [disabled]="!dirty()" (click)="undo()">تراجع</button>
            @if (dirty()) { <span class="muted" data-testid="listing-dirty">تعديلات لم تُحفظ</span> }
          </div>
        }
      </div>
    }
  `,
  styles: `
    .s-preview { display: grid; gap: 2px; max-width: 600px; font-family: arial, sans-serif; }
    .s-preview__link { color: #15803d; font-size: 13px; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
    .s-preview__title { color: #1d4ed8; font-size: 18px; font-weight: 500; }
    .s-gallery { list-style: none; padding: 0; display: grid; grid-template-columns: repeat(auto-fill, minmax(170px, 1fr)); gap: 8px; }
    .s-gallery li { display: grid; gap: 4px; border: 1px solid var(--k-border, #e5e7eb); border-radius: 8px; padding: 6px; }
    .s-gallery img { width: 100%; height: 90px; object-fit: cover; border-radius: 6px; background: #f3f4f6; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class StorefrontProductComponent implements LeaveCheck {
  private readonly api = inject(StorefrontService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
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
  protected readonly preview = computed(() => {
    this.revision();
    const l = this.listing();
    const f = this.form;
    return l ? searchPreview({ seoTitle: f.seo_title, seoDescription: f.seo_description, shortDescription: f.short_description, description: f.description }, f.title.trim() || l.display_name, this.store() ?? {}) : null;
  });
  protected readonly tillVariants = computed(() => (this.listing()?.variants ?? []).filter((v) => !!v.image));
  /** The form as it would be saved, beside the last saved one: any difference is unsaved work. */
  private readonly savedBody = signal('');
  protected readonly dirty = computed(() => {
    this.revision();
    return !!this.listing() && JSON.stringify(this.body()) !== this.savedBody();
  });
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
      this.fill(await this.api.getListing(this.id));
    } catch {
      this.notices.error('تعذّر تحميل الصنف');
    }
  }

  /** The listing as the server holds it becomes the form and the clean state. */
  private fill(l: Listing): void {
    this.listing.set(l);
    this.form = {
      is_listed: l.is_listed, is_featured: l.is_featured, title: l.title, short_description: l.short_description, description: l.description, highlights: [...l.highlights],
      specs: l.specs.map((s) => ({ ...s })), handle: l.handle, seo_title: l.seo_title, seo_description: l.seo_description, compare_at_price: l.compare_at_price ?? '', sort_order: l.sort_order,
    };
    this.savedBody.set(JSON.stringify(this.body()));
    this.revision.update((n) => n + 1);
  }

  /** Texts trimmed, empty highlights and specs dropped, no compare-at price as null, the order a whole number of at least 0. */
  private body(): Record<string, unknown> {
    const l = this.listing();
    const f = this.form;
    return {
      is_listed: f.is_listed, is_featured: f.is_featured, title: f.title.trim(), short_description: f.short_description.trim(), description: f.description.trim(),
      highlights: f.highlights.map((h) => h.trim()).filter(Boolean), specs: normaliseSpecs(f.specs).specs, handle: handleOf(f.handle, l?.handle, f.title || l?.display_name || ''),
      seo_title: f.seo_title.trim(), seo_description: f.seo_description.trim(), compare_at_price: String(f.compare_at_price).trim() || null, sort_order: Math.max(0, Math.floor(Number(f.sort_order) || 0)),
    };
  }

  protected undo(): void {
    const l = this.listing();
    if (l) this.fill(l);
  }

  canLeave(): boolean | Promise<boolean> {
    if (!this.dirty()) return true;
    return this.confirm.confirm({ title: 'تعديلات لم تُحفظ', message: 'في الصفحة تعديلات لم تُحفظ. المغادرة بلا حفظ؟', type: 'warning', confirmLabel: 'المغادرة بلا حفظ' })
      .then((a) => a.choice === 'confirm');
  }

  protected async save(): Promise<void> {
    const l = this.listing();
    if (!l) return;
    const specs = normaliseSpecs(this.form.specs);
    if (specs.error) return void this.notices.error(specs.error);
    await this.busy.run('save', async () => {
      try {
        const saved = await this.api.updateListing(l.id, this.body());
        this.fill(saved);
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

  protected async saveAlt(img: Listing['images'][number], typed: string): Promise<void> {
    const alt = typed.trim();
    if (alt === img.alt_text) return;
    try {
      const saved = await this.api.updateListingImage(img.id, { alt_text: alt });
      this.listing.update((x) => (x ? { ...x, images: x.images.map((i) => (i.id === img.id ? { ...i, alt_text: saved.alt_text } : i)) } : x));
      this.notices.success('حُفظ وصف الصورة');
    } catch (e) {
      this.notices.error(requestFailureText(e, 'فشل حفظ وصف الصورة'));
    }
  }

  /** The new order shows at once and goes to the server whole; a refusal puts the old one back. */
  protected async movePicture(index: number, by: -1 | 1): Promise<void> {
    const l = this.listing();
    if (!l) return;
    const before = l.images;
    const next = movedPicture(before, index, by);
    this.listing.set({ ...l, images: next });
    try {
      await this.api.reorderListingImages(l.id, next.map((i) => i.id));
    } catch {
      this.listing.update((x) => (x ? { ...x, images: before } : x));
      this.notices.error('فشل حفظ ترتيب الصور');
    }
  }

  /** A till picture (the product's or a variant's) copied into the gallery. */
  protected async copyTillPicture(from: ListingRow['id']): Promise<void> {
    const l = this.listing();
    if (!l) return;
    if (!galleryRoom(1, l.images.length, this.uploading()).take) return void this.notices.error('المعرض يتّسع لـ10 صور');
    await this.busy.run('copy', async () => {
      try {
        const img = await this.api.copyPosImage(l.id, from);
        this.listing.update((x) => (x ? { ...x, images: [...x.images, img] } : x));
        this.revision.update((n) => n + 1);
      } catch (e) {
        this.notices.error(requestFailureText(e, 'فشل نسخ الصورة'));
      }
    });
  }

  protected async removeImage(id: number | string): Promise<void> {
    const a = await this.confirm.confirm({ title: 'حذف الصورة', message: 'تُحذف الصورة من معرض المتجر.', type: 'error', confirmLabel: 'حذف' });
    if (a.choice !== 'confirm') return;
    try {
      await this.api.deleteListingImage(id);
      this.listing.update((x) => (x ? { ...x, images: x.images.filter((i) => i.id !== id) } : x));
      this.revision.update((n) => n + 1);
    } catch {
      this.notices.error('فشل حذف الصورة');
    }
  }
}
