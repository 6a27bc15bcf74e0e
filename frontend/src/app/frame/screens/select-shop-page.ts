import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { RouterLink } from '@angular/router';
import { DirectoryShop, ShopHostService, ShopLookupError } from '../../core/session/shop-host.service';
import { ShopSwitchService } from '../../core/session/shop-switch.service';
import { isSafeExternalUrl } from '../../core/platform/safe-url';

const IDENTIFIER = /^[a-z0-9]([a-z0-9-]*[a-z0-9])?$/;

/** The identifier a host starts the field with: its first label after a leading "m.", when valid; none with a port. */
export function identifierFromHost(host: string): string {
  if (!host || host.includes(':')) return '';
  const label = host.replace(/^m\./, '').split('.')[0] ?? '';
  return IDENTIFIER.test(label) ? label : '';
}

/** What typing leaves in the identifier field. */
export function cleanIdentifier(typed: string): string {
  return typed.toLowerCase().replace(/\s+/g, '');
}

type Mode = 'slug' | 'address';

@Component({
  selector: 'app-select-shop-page',
  imports: [FormsModule, RouterLink],
  template: `
    <main class="auth" data-testid="select-shop-page">
      <section class="auth__card k-card">
        <img class="auth__mark" src="assets/branding/kesto-icon.svg" alt="" width="64" height="64" />
        <h1 class="auth__title">ربط البرنامج بالمحل</h1>
        <p class="auth__lead">أدخل معرّف محلك لمرة واحدة فقط، وسيتم حفظ الاتصال وقاعدة البيانات المحلية SQLite الخاصة بمحلك على هذا الجهاز.</p>
        <span class="badge">تخزين محلي معزول بقاعدة SQLite على القرص</span>

        <div class="segmented" role="tablist">
          <button type="button" role="tab" data-testid="mode-slug" [class.is-active]="mode() === 'slug'" [attr.aria-selected]="mode() === 'slug'" (click)="setMode('slug')">معرّف المحل</button>
          <button type="button" role="tab" data-testid="mode-address" [class.is-active]="mode() === 'address'" [attr.aria-selected]="mode() === 'address'" (click)="setMode('address')">عنوان كامل أو شبكة محلية</button>
        </div>

        @if (mode() === 'slug') {
          @if (found(); as shop) {
            <div class="found" data-testid="shop-found">
              @if (safeLogo(shop.logo_url)) {
                <img class="found__logo" [src]="shop.logo_url" alt="" width="56" height="56" />
              } @else {
                <span class="found__logo found__logo--icon" aria-hidden="true">
                  <!-- A drawn shop front: an emoji needs an emoji font the machine may not have. -->
                  <svg viewBox="0 0 24 24" width="28" height="28" fill="none" stroke="currentColor" stroke-width="1.8"
                    stroke-linecap="round" stroke-linejoin="round" focusable="false">
                    <path d="M3 9.5 4.6 4h14.8L21 9.5" />
                    <path d="M3 9.5a3 3 0 0 0 6 0 3 3 0 0 0 6 0 3 3 0 0 0 6 0" />
                    <path d="M4.5 11.5V20h15v-8.5" />
                    <path d="M9.5 20v-5h5v5" />
                  </svg>
                </span>
              }
              <div class="found__text">
                <strong data-testid="shop-found-name">{{ shop.name }}</strong>
                <span class="muted" dir="ltr" data-testid="shop-found-host">{{ shop.host }}</span>
              </div>
            </div>
            <div class="auth__actions">
              <button type="button" class="btn btn--primary btn--block" data-testid="shop-confirm" [disabled]="busy()" (click)="use(shop.host)">نعم، هذا محلّي — متابعة</button>
              <button type="button" class="btn btn--block" data-testid="shop-search-again" (click)="found.set(null)">بحث آخر</button>
            </div>
          } @else {
            <form (ngSubmit)="search()">
              <label class="k-field">
                <span class="k-field__label">معرّف المحل</span>
                <input class="k-input" name="slug" dir="ltr" autocomplete="off" spellcheck="false" data-testid="shop-slug"
                  [value]="slug()" (input)="typeSlug($any($event.target))" placeholder="my-shop" />
              </label>
              <button type="submit" class="btn btn--primary btn--block" data-testid="shop-search" [disabled]="busy()">
                {{ busy() ? 'جاري البحث عن المحل...' : 'البحث عن المحل' }}
              </button>
            </form>
          }
        } @else {
          <form (ngSubmit)="connectAddress()">
            <label class="k-field">
              <span class="k-field__label">عنوان الخادم أو النطاق الكامل</span>
              <input class="k-input" name="address" dir="ltr" autocomplete="off" spellcheck="false" data-testid="shop-address"
                [ngModel]="address()" (ngModelChange)="address.set($event)" placeholder="shop.example.com" />
              <span class="k-field__hint">يستعمل لربط خادم محلي داخل شبكة المحل أو نطاق مخصّص.</span>
            </label>
            <button type="submit" class="btn btn--primary btn--block" data-testid="shop-connect" [disabled]="busy()">
              {{ busy() ? 'جاري التحقّق والربط...' : 'التحقّق وربط المحل' }}
            </button>
          </form>
        }

        @if (error()) {
          <p class="k-alert k-alert--error" role="alert" data-testid="shop-error">{{ error() }}</p>
        }
        @if (host.host()) {
          <a class="auth__link" routerLink="/login" data-testid="back-to-login">العودة إلى تسجيل الدخول</a>
        }
      </section>
    </main>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SelectShopPage {
  protected readonly host = inject(ShopHostService);
  private readonly switcher = inject(ShopSwitchService);
  protected readonly mode = signal<Mode>('slug');
  protected readonly slug = signal(identifierFromHost(this.host.host()));
  protected readonly address = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly found = signal<DirectoryShop | null>(null);
  protected readonly safeLogo = isSafeExternalUrl;

  /**
   * Cleans the identifier in the field itself, in the same event as the key
   * press, keeping the caret where it was: a rewrite left to change detection
   * races the next key presses of fast typing.
   */
  protected typeSlug(input: HTMLInputElement): void {
    const typed = input.value;
    const cleaned = cleanIdentifier(typed);
    if (cleaned !== typed) {
      const caret = cleanIdentifier(typed.slice(0, input.selectionStart ?? typed.length)).length;
      input.value = cleaned;
      input.setSelectionRange(caret, caret);
    }
    this.slug.set(cleaned);
  }

  protected setMode(mode: Mode): void {
    this.mode.set(mode);
    this.error.set(null);
  }

  protected async search(): Promise<void> {
    const value = this.slug().trim();
    this.error.set(null);
    if (!value) return this.error.set('أدخل معرّف المحل أولاً.');
    if (value.includes('.') || value.includes(':')) return this.checkAndUse(value, 'تعذّر البحث عن المحل. أعد المحاولة.');
    if (!IDENTIFIER.test(value)) return this.error.set('المعرّف يقبل الأحرف الإنجليزية الصغيرة والأرقام والشرطة فقط.');
    this.busy.set(true);
    try {
      const shop = await this.host.resolveShopBySlug(value);
      if (!shop || typeof shop.host !== 'string' || !shop.host) throw new ShopLookupError('تعذّر البحث عن المحل. أعد المحاولة.');
      if (shop.is_active === false) return this.error.set('هذا المحل موقوف حالياً. تواصل مع إدارة المنصّة.');
      this.found.set({ ...shop, name: typeof shop.name === 'string' && shop.name ? shop.name : shop.host });
    } catch (e) {
      this.error.set(e instanceof ShopLookupError ? e.message : 'تعذّر البحث عن المحل. أعد المحاولة.');
    } finally {
      this.busy.set(false);
    }
  }

  protected connectAddress(): Promise<void> | void {
    const value = this.address().trim();
    this.error.set(null);
    if (!value) return this.error.set('أدخل عنوان المحل أو عنوان الخادم المحلي.');
    return this.checkAndUse(value, 'تعذّر التحقّق من العنوان. تحقّق منه ثم أعد المحاولة.');
  }

  private async checkAndUse(typed: string, fallback: string): Promise<void> {
    this.busy.set(true);
    try {
      await this.host.verifyHost(typed);
      await this.switcher.useHost(typed);
    } catch (e) {
      this.error.set(e instanceof ShopLookupError ? e.message : fallback);
    } finally {
      this.busy.set(false);
    }
  }

  protected async use(host: string): Promise<void> {
    this.busy.set(true);
    try {
      await this.switcher.useHost(host);
    } catch {
      this.error.set('تعذّر البحث عن المحل. أعد المحاولة.');
    } finally {
      this.busy.set(false);
    }
  }
}
