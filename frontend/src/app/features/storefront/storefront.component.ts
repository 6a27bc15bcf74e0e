import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { RouterLink } from '@angular/router';
import { DomSanitizer, SafeResourceUrl } from '@angular/platform-browser';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { requestFailureText as failure } from '../../core/session/http-errors';
import { ReachabilityService } from '../../core/session/reachability.service';
import { Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { storedPhone } from '../../core/regional/phone';
import { BusyActions, KitFileInput, KitForm, KitMoneyInput, KitSubmit, LoadSequence, OfflineGate, TabbedWorkspace, WorkspaceTab } from '../../shared';
import { coordinateText, coordinatesFromLink, qualityBand, searchLinkFor } from './storefront-rules';
import { ListingRow, Row, StorefrontService, Zone } from './storefront.service';
import { LocationPickerComponent } from './location-picker.component';
import { MapLook, embedLinkFor } from './map-tiles';
import { StoreSettingsService } from '../../core/settings/store-settings.service';

const TABS: readonly WorkspaceTab[] = [
  { id: 'store', label: 'المتجر والهوية', permission: 'online_orders.view' },
  { id: 'zones', label: 'مناطق التوصيل', permission: 'online_orders.view' },
  { id: 'products', label: 'أصناف المتجر', permission: 'online_orders.view' },
];

const JUMPS: [string, number, number, number][] = [
  ['غزة', 31.5017, 34.4668, 14], ['خانيونس', 31.3462, 34.3063, 14], ['رام الله', 31.9038, 35.2034, 14], ['الخليل', 31.5326, 35.0998, 14],
  ['نابلس', 32.2211, 35.2544, 14], ['القدس', 31.7683, 35.2137, 14], ['عمّان', 31.9539, 35.9106, 13],
];

/** The shop's page on the online mall: identity and location, delivery zones, and which products show there. */
@Component({
  selector: 'app-storefront',
  imports: [FormsModule, RouterLink, KitForm, KitMoneyInput, KitSubmit, OfflineGate, LocationPickerComponent, KitFileInput],
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/order-forms.css'],
  template: `
    <section class="p-screen" data-testid="storefront">
      <header class="p-head"><div class="p-head__text"><h1>متجري في مول كستو</h1>
        @if (settings(); as s) { <p data-testid="store-state">{{ s['is_enabled'] ? 'ظاهر في المول' : 'غير مفعّل' }} @if (s['is_enabled'] && !s['accepts_orders']) { · الطلبات موقوفة مؤقتاً }</p> }
      </div></header>
      <nav class="p-tabs" role="tablist">
        @for (t of visible(); track t.id) { <button type="button" role="tab" [attr.data-testid]="'tab-' + t.id" [attr.aria-selected]="tab() === t.id" (click)="choose(t.id)">{{ t.label }}</button> }
      </nav>
      @if (!online()) {
        <app-offline-gate title="هذه الشاشة تتطلب اتصالاً بالخادم" (retry)="load()" />
      } @else {
        @switch (tab()) {
          @case ('store') {
            @if (settings(); as s) {
              <form class="o-form k-card" (ngSubmit)="saveSettings()">
                <label><input type="checkbox" name="en" [(ngModel)]="s['is_enabled']" [disabled]="!canEdit()" /> ظاهر في المول</label>
                <label><input type="checkbox" name="acc" [(ngModel)]="s['accepts_orders']" [disabled]="!canEdit()" /> يستقبل الطلبات</label>
                <label>الاسم المعروض <input class="k-input" name="dn" [placeholder]="'' + s['shop_name']" [(ngModel)]="s['display_name']" [readonly]="!canEdit()" /></label>
                <label>العبارة التعريفية <input class="k-input" name="tg" [(ngModel)]="s['tagline']" [readonly]="!canEdit()" /></label>
                <div class="o-pair" data-testid="store-images">
                  @for (f of imageFields; track f.field) {
                    <div class="s-image">
                      <span>{{ f.label }}</span>
                      @if (s[f.field]) { <img [src]="s[f.field]" [alt]="f.label" [attr.data-testid]="'store-' + f.field + '-image'" /> } @else { <span class="muted">لا صورة بعد</span> }
                      @if (canEdit()) { <kit-file-input accept="image/*" [testId]="'store-' + f.field + '-input'" [disabled]="busy.isBusy(f.field)" (picked)="uploadImage(f.field, $any($event.target))" /> }
                    </div>
                  }
                </div>
                <label>واتساب <input class="k-input" name="wa" dir="ltr" [(ngModel)]="s['whatsapp_number']" [readonly]="!canEdit()" /></label>
                <label><input type="checkbox" name="cod" [(ngModel)]="s['cod_enabled']" [disabled]="!canEdit()" /> الدفع عند الاستلام</label>
                <label><input type="checkbox" name="bt" [(ngModel)]="s['bank_transfer_enabled']" [disabled]="!canEdit()" /> تحويل بنكي</label>
                @if (!s['cod_enabled'] && !s['bank_transfer_enabled']) { <p class="k-alert k-alert--warning">بلا طريقة دفع واحدة لا يستطيع الزبون إتمام طلب.</p> }
                <fieldset class="k-card" data-testid="location">
                  <legend>الموقع</legend>
                  <p>انتقال سريع: @for (j of jumps; track j[0]) { <button type="button" class="chip" (click)="look.set({ lat: j[1], lng: j[2], zoom: j[3] })">{{ j[0] }}</button> }</p>
                  <label>الصق رابط خرائط جوجل أو الإحداثيات
                    <input class="k-input" name="link" dir="ltr" data-testid="location-link" [ngModel]="linkText()" (ngModelChange)="pasted($event)" [readonly]="!canEdit()" />
                  </label>
                  <app-storefront-location-picker [pin]="pin()" [view]="look()" [readonly]="!canEdit()" (placed)="place($event.lat, $event.lng)" />
                  <p>الإحداثيات: <b dir="ltr" data-testid="location-coords">{{ s['latitude'] || '—' }}, {{ s['longitude'] || '—' }}</b></p>
                  <div class="o-bar">
                    <button type="button" class="btn" (click)="locate()">تحديد موقعي الحالي</button>
                    <button type="button" class="btn" (click)="clearLocation()">مسح</button>
                    @if (pin(); as p) { <button type="button" class="btn" (click)="embed.set(embedLink(p))">معاينة على خرائط جوجل</button> }
                  </div>
                  @if (embed(); as e) { <iframe class="s-embed" title="معاينة الموقع" [src]="e" loading="lazy"></iframe> }
                </fieldset>
                @if (canEdit()) { <button type="submit" class="btn btn--primary" data-testid="store-save" [disabled]="busy.isBusy('settings')">حفظ</button> }
              </form>
            }
          }
          @case ('zones') {
            <p class="muted">يختار الزبون منطقته عند الطلب فيُحسب رسم التوصيل منها.</p>
            @for (z of zones(); track $index; let i = $index) {
              <div class="o-bar k-card" data-testid="zone-row" kitForm>
                <input class="k-input" placeholder="اسم المنطقة" data-testid="zone-name" [(ngModel)]="z.name" [readonly]="!canEdit()" />
                <label>الرسم <kit-money-input testId="zone-fee" [compact]="true" [decimals]="decimals()" [disabled]="!canEdit()" [value]="amountOf(z.fee)" (valueChange)="z.fee = amountText($event) ?? ''" /></label>
                <label>مجاني فوق <kit-money-input testId="zone-free-over" [compact]="true" [decimals]="decimals()" [disabled]="!canEdit()" [value]="amountOf(z.free_over)" (valueChange)="z.free_over = amountText($event)" /></label>
                @if (canEdit()) {
                  <button type="button" class="btn btn--small btn--primary" data-testid="zone-save" kitSubmit (kitSubmit)="saveZone(i)">حفظ</button>
                  <button type="button" class="btn btn--small btn--danger" (click)="deleteZone(i)">حذف</button>
                }
              </div>
            }
            @if (canEdit()) { <button type="button" class="btn" (click)="addZone()">إضافة منطقة</button> }
          }
          @case ('products') {
            <div class="o-bar">
              <input class="k-input" placeholder="ابحث بالاسم أو الباركود" [ngModel]="q()" (ngModelChange)="q.set($event); page.set(1); loadListings()" />
              <select class="k-input" [ngModel]="listed()" (ngModelChange)="listed.set($event); page.set(1); loadListings()">
                <option value="">كل الأصناف</option><option value="1">الظاهرة في المتجر</option><option value="0">غير الظاهرة</option>
              </select>
              <select class="k-input" [ngModel]="needs()" (ngModelChange)="needs.set($event); page.set(1); loadListings()">
                <option value="">كل حالات العرض</option><option value="image">بلا صورة</option><option value="description">بلا وصف</option>
              </select>
              @if (canEdit()) {
                <button type="button" class="btn" [disabled]="!selected().size" (click)="bulk(true)">إظهار المحدد</button>
                <button type="button" class="btn" [disabled]="!selected().size" (click)="bulk(false)">إخفاء المحدد</button>
                <button type="button" class="btn" data-testid="list-all" (click)="bulkAll(true)">إظهار كافة الأصناف</button>
                <button type="button" class="btn" (click)="bulkAll(false)">إخفاء الكل</button>
              }
            </div>
            @if (settings() && !settings()!['is_enabled']) { <p class="k-alert k-alert--warning">المتجر غير مفعّل: ما تُظهره هنا يظهر للزبائن بعد تفعيل المتجر.</p> }
            <table class="s-table" data-testid="listings">
              <tbody>
                @for (r of rows(); track r.id) {
                  <tr data-testid="listing-row">
                    <td><input type="checkbox" [disabled]="!r.is_active" [checked]="selected().has(r.id)" (change)="toggleSelect(r.id)" /></td>
                    <td><a [routerLink]="['/online-orders/storefront/products', r.id]">{{ r.display_name }}</a>
                      @if (r.display_name !== r.product_name) { <small class="muted"> ({{ r.product_name }})</small> }
                      @if (!r.is_active) { <div class="muted">غير نشط في الكاشير — لا يظهر في المتجر</div> }</td>
                    <td>{{ r.category_name }}</td><td dir="ltr">{{ r.sale_price }}</td>
                    <td [class]="'q-' + band(r.quality.score)">{{ r.quality.score }}٪</td>
                    <td><button type="button" class="btn btn--small" data-testid="listing-toggle" [disabled]="!r.is_active || !canEdit()" (click)="flip(r, 'is_listed')">{{ !r.is_active ? 'متوقف' : r.is_listed ? 'ظاهر' : 'مخفي' }}</button></td>
                    <td><button type="button" class="btn btn--small" [disabled]="!r.is_listed || !canEdit()" (click)="flip(r, 'is_featured')">{{ r.is_featured ? '★ مميّز' : '☆' }}</button></td>
                  </tr>
                }
              </tbody>
            </table>
            <div class="o-bar">
              <button type="button" class="btn" [disabled]="page() <= 1" (click)="page.set(page() - 1); loadListings()">السابق</button>
              <span>صفحة {{ page() }} من {{ pages() }}</span>
              <button type="button" class="btn" [disabled]="page() >= pages()" (click)="page.set(page() + 1); loadListings()">التالي</button>
            </div>
          }
        }
      }
    </section>
  `,
  styles: `.s-image { display: grid; gap: 6px; align-content: start; } .s-image img { max-width: 100%; max-height: 120px; object-fit: contain; border-radius: 8px; } .s-embed { width: 100%; height: 260px; border: 0; border-radius: 10px; } .q-good { color: #15803d; } .q-fair { color: #b45309; } .q-poor { color: #b91c1c; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class StorefrontComponent extends TabbedWorkspace {
  private readonly api = inject(StorefrontService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly user = inject(AuthService);
  protected readonly online = inject(ReachabilityService).isOnline;
  protected readonly busy = new BusyActions();
  private readonly listLoads = new LoadSequence();
  protected readonly jumps = JUMPS;
  protected readonly canEdit = computed(() => this.user.can('online_orders.manage'));
  protected readonly settings = signal<Row | null>(null);
  protected readonly zones = signal<Zone[]>([]);
  protected readonly rows = signal<ListingRow[]>([]);
  protected readonly count = signal(0);
  protected readonly q = signal('');
  protected readonly listed = signal('');
  protected readonly needs = signal('');
  protected readonly page = signal(1);
  protected readonly selected = signal<ReadonlySet<ListingRow['id']>>(new Set());
  protected readonly linkText = signal('');
  /** Where the map looks: a quick jump, a pasted place, the device's own. */
  protected readonly look = signal<MapLook | null>(null);
  protected readonly imageFields = [{ field: 'logo', label: 'الشعار', done: 'تم رفع الشعار' }, { field: 'cover', label: 'صورة الغلاف', done: 'تم رفع صورة الغلاف' }] as const;
  private readonly storeSettings = inject(StoreSettingsService);
  protected readonly decimals = this.storeSettings.shopDecimals;
  private readonly sanitizer = inject(DomSanitizer);
  protected readonly embed = signal<SafeResourceUrl | null>(null);
  protected readonly pin = computed(() => {
    const s = this.settings();
    const lat = Number(s?.['latitude']);
    const lng = Number(s?.['longitude']);
    return s && s['latitude'] !== '' && s['latitude'] !== null && Number.isFinite(lat) && Number.isFinite(lng) ? { lat, lng } : null;
  });
  protected readonly pages = computed(() => Math.max(1, Math.ceil(this.count() / 25)));

  constructor() {
    super(TABS);
    void this.load();
  }

  async load(): Promise<void> {
    try {
      const s = await this.api.getSettings();
      this.settings.set({ ...s });
      this.linkText.set(String(s['google_maps_url'] ?? ''));
      const saved = this.pin();
      if (saved) this.look.set({ ...saved, zoom: 15 });
    } catch {
      this.notices.error('تعذّر تحميل إعدادات المتجر');
    }
    // A zone added before the list arrived stays, after the saved ones.
    this.api.getZones().then((z) => this.zones.update((mine) => [...z.map((x) => ({ ...x })), ...mine.filter((x) => x.id === null)]),
      () => this.notices.error('تعذّر تحميل مناطق التوصيل'));
    await this.loadListings();
  }

  /** Only the newest page asked for is shown. */
  protected async loadListings(): Promise<void> {
    const ticket = this.listLoads.begin();
    this.selected.set(new Set());
    try {
      const r = await this.api.getListings({ q: this.q().trim(), listed: this.listed(), needs: this.needs(), page: this.page() });
      if (!this.listLoads.isCurrent(ticket)) return;
      this.rows.set(r.results);
      this.count.set(r.count);
    } catch {
      if (this.listLoads.isCurrent(ticket)) this.notices.error('تعذّر تحميل الأصناف');
    }
  }

  protected band(score: number): string {
    return qualityBand(score);
  }

  /** A pasted link or pair moves the pin; a text without valid coordinates stays as typed. */
  protected pasted(text: string): void {
    this.linkText.set(text);
    const s = this.settings();
    if (!s) return;
    const found = coordinatesFromLink(text);
    if (!found) {
      this.settings.set({ ...s, google_maps_url: text });
      return;
    }
    this.settings.set({ ...s, latitude: coordinateText(found.lat), longitude: coordinateText(found.lng), google_maps_url: text });
    this.look.set({ lat: found.lat, lng: found.lng });
    this.notices.success(`تم استخراج الموقع تلقائياً (${coordinateText(found.lat)}, ${coordinateText(found.lng)})`);
  }

  /** The pin moved: a link the user typed stays, an empty or generated one follows the pin. */
  protected place(lat: number, lng: number): void {
    const s = this.settings();
    if (!s) return;
    const link = String(s['google_maps_url'] ?? '');
    const generated = !link || link.startsWith('https://www.google.com/maps/search/?api=1&query=');
    const next = { ...s, latitude: coordinateText(lat), longitude: coordinateText(lng), google_maps_url: generated ? searchLinkFor({ lat, lng }) : link };
    this.settings.set(next);
    this.linkText.set(String(next.google_maps_url));
  }

  protected locate(): void {
    const geo = globalThis.navigator?.geolocation;
    if (!geo) return void this.notices.error('المتصفّح لا يدعم تحديد الموقع الجغرافي — انقر على الخريطة أو الصق رابط خرائط جوجل.');
    geo.getCurrentPosition(
      (p) => {
        this.place(p.coords.latitude, p.coords.longitude);
        this.look.set({ lat: p.coords.latitude, lng: p.coords.longitude, zoom: 16 });
      },
      () => this.notices.error('تعذّر قراءة موقعك الحالي — تأكّد من السماح بإذن الموقع أو ضع الدبوس يدوياً على الخريطة.'),
      { enableHighAccuracy: true, timeout: 10_000 },
    );
  }

  /** The logo or the cover goes up as soon as it is chosen, when the shop takes product pictures. */
  protected async uploadImage(field: 'logo' | 'cover', input: HTMLInputElement): Promise<void> {
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    if (!this.storeSettings.settings().mediaPermissions.allow_product_images) return void this.notices.error('رفع صور المتجر غير مفعّل');
    if (!file.type.startsWith('image/')) return void this.notices.error('اختر ملف صورة');
    await this.busy.run(field, async () => {
      try {
        const saved = await this.api.uploadImage(field, file);
        this.settings.update((s) => (s ? { ...s, [field]: saved[field] } : s));
        this.notices.success(this.imageFields.find((f) => f.field === field)!.done);
      } catch {
        this.notices.error('فشل رفع الصورة');
      }
    });
  }

  /** The map service's own view of the pin, embedded only when asked for. */
  protected embedLink(p: { lat: number; lng: number }): SafeResourceUrl {
    return this.sanitizer.bypassSecurityTrustResourceUrl(embedLinkFor(p, 16));
  }

  protected clearLocation(): void {
    this.embed.set(null);
    const s = this.settings();
    if (s) this.settings.set({ ...s, latitude: '', longitude: '', google_maps_url: '' });
    this.linkText.set('');
  }

  protected async saveSettings(): Promise<void> {
    const s = this.settings();
    if (!s) return;
    await this.busy.run('settings', async () => {
      const body = Object.fromEntries(Object.entries(s).filter(([k]) => !['logo', 'cover', 'public_url', 'shop_name'].includes(k)));
      if (typeof body['whatsapp_number'] === 'string') body['whatsapp_number'] = storedPhone(body['whatsapp_number']);
      try {
        const saved = await this.api.updateSettings(body);
        this.settings.set({ ...saved });
        this.notices.success(saved['is_enabled'] ? 'تم الحفظ — متجرك ظاهر في مول كستو' : 'تم حفظ إعدادات المتجر');
      } catch (e) {
        this.notices.error(failure(e, 'فشل حفظ الإعدادات'));
      }
    });
  }

  protected amountOf(text: string | null): Thousandths | null {
    return text === null || text === '' ? null : toThousandthsOr(text);
  }

  /** A typed amount as the exact text the server keeps, at the shop's decimals; null for an empty field. */
  protected amountText(value: Thousandths | null): string | null {
    return value === null ? null : moneyToText(value, this.decimals());
  }

  protected addZone(): void {
    this.zones.update((z) => [...z, { id: null, name: '', fee: '0', free_over: null, is_active: true, sort_order: 0 }]);
  }

  protected async saveZone(i: number): Promise<void> {
    const z = this.zones()[i];
    if (!z.name.trim()) return void this.notices.error('اكتب اسم المنطقة');
    const isNew = z.id === null;
    try {
      const saved = await this.api.saveZone({ ...z, name: z.name.trim(), fee: z.fee || this.amountText(0)!, free_over: z.free_over || null });
      this.zones.update((list) => list.map((x, n) => (n === i ? { ...saved } : x)));
      this.notices.success('تم حفظ المنطقة');
    } catch {
      this.notices.error(isNew ? 'فشل إضافة المنطقة' : 'فشل حفظ المنطقة');
    }
  }

  protected async deleteZone(i: number): Promise<void> {
    const z = this.zones()[i];
    const a = await this.confirm.confirm({ title: `حذف ${z.name || 'المنطقة'}`, type: 'error', confirmLabel: 'حذف' });
    if (a.choice !== 'confirm') return;
    try {
      if (z.id !== null) await this.api.deleteZone(z.id);
      this.zones.update((list) => list.filter((_, n) => n !== i));
    } catch {
      this.notices.error('فشل حذف المنطقة');
    }
  }

  protected toggleSelect(id: ListingRow['id']): void {
    const next = new Set(this.selected());
    if (next.has(id)) next.delete(id);
    else next.add(id);
    this.selected.set(next);
  }

  protected async flip(r: ListingRow, key: 'is_listed' | 'is_featured'): Promise<void> {
    try {
      const saved = await this.api.updateListing(r.id, { [key]: !r[key] });
      this.rows.update((rows) => rows.map((x) => (x.id === r.id ? { ...x, ...saved } : x)));
    } catch {
      this.notices.error('فشل تحديث الصنف');
    }
  }

  protected async bulk(shown: boolean): Promise<void> {
    const ids = [...this.selected()];
    try {
      const r = await this.api.bulkList(ids, shown);
      this.notices.success(shown ? `أُظهر ${r.updated} صنفاً في المتجر` : `أُخفي ${r.updated} صنفاً من المتجر`);
      await this.loadListings();
    } catch {
      this.notices.error('فشل تحديث الأصناف');
    }
  }

  protected async bulkAll(shown: boolean): Promise<void> {
    const a = await this.confirm.confirm(shown
      ? { title: 'إظهار كافة الأصناف', message: 'تظهر كل أصناف الكاشير النشطة في المتجر (غير النشطة تُستثنى، والمقاسات تظهر تحت أصنافها).', confirmLabel: 'إظهار الكل' }
      : { title: 'إخفاء الكل', message: 'تختفي كل الأصناف من المتجر.', type: 'warning', confirmLabel: 'إخفاء الكل' });
    if (a.choice !== 'confirm') return;
    try {
      const r = await this.api.bulkListAll(shown);
      if (!shown) this.notices.success(`تم إخفاء ${r.updated} صنفاً من المتجر`);
      else {
        const head = r.updated > 0 ? `تم إظهار كافة الأصناف النشطة في المتجر (${r.total_listed} صنفاً ظاهراً الآن)` : `جميع الأصناف النشطة (${r.total_listed} صنفاً) ظاهرة بالفعل في المتجر`;
        this.notices.success(head + (r.skipped_inactive ? ` — استُثني ${r.skipped_inactive} صنف غير نشط` : ''));
      }
      await this.loadListings();
    } catch {
      this.notices.error('فشل تحديث الأصناف');
    }
  }
}
