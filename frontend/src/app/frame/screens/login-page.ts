import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { ChangeDetectionStrategy, Component, OnInit, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import { firstValueFrom } from 'rxjs';
import { isDesktop } from '../../core/platform/desktop-mode';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService, SignInError, SignInMessages } from '../../core/session/auth.service';
import { landingRoute } from '../../core/session/landing';
import { ReachabilityService } from '../../core/session/reachability.service';
import { silent } from '../../core/session/request-options';
import { ShopHostService } from '../../core/session/shop-host.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { isSafeExternalUrl } from '../../core/platform/safe-url';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { FirstScreen } from '../first-screen';
// The offline vault's code comes with this screen: a sign-in seals its vault at once, not after a fetch.
import '../../offline/vault/device-vault';
import '../../offline/vault/multi-user-auth-vault';

export const RecoveryMessages = {
  empty: 'أدخل اسم المستخدم أو البريد الإلكتروني المسجّل في حسابك.',
  sent: 'إذا كان لهذا الحساب بريد إلكتروني مسجّل لدينا، فقد أرسلنا إليه رابط استعادة كلمة المرور.',
  disabled: 'استعادة كلمة المرور بالبريد الإلكتروني غير مفعّلة حالياً.',
  tooMany: 'طلبات كثيرة خلال وقت قصير. انتظر قليلاً ثم أعد المحاولة.',
  unreachable: 'تعذّر الوصول إلى الخادم. تحقّق من اتصالك بالإنترنت ثم حاول مجدداً.',
  failed: 'تعذّر إرسال طلب الاستعادة الآن. حاول بعد قليل.',
} as const;

/** The text shown after a recovery request failed with this status. */
export function recoveryFailureText(status: number, detail: string | null): string {
  if (status === 503) return detail || RecoveryMessages.disabled;
  if (status === 429) return RecoveryMessages.tooMany;
  if (status === 0 || status === 504) return RecoveryMessages.unreachable;
  return detail || RecoveryMessages.failed;
}

@Component({
  selector: 'app-login-page',
  imports: [FormsModule, RouterLink],
  template: `
    <main class="auth" data-testid="login-page">
      <section class="auth__card k-card">
        @if (safeLogo(settings.logo())) {
          <img class="auth__mark" [src]="settings.logo()" alt="" width="64" height="64" />
        } @else {
          <img class="auth__mark" src="assets/branding/kesto-icon.svg" alt="" width="64" height="64" />
        }
        <h1 class="auth__title" data-testid="login-shop-name">{{ settings.name() }}</h1>
        @if (desktop) {
          <p class="auth__shop">
            المحل المتصل: <bdi dir="ltr" data-testid="login-shop-host">{{ host.host() }}</bdi>
            <a routerLink="/select-shop" data-testid="switch-shop"> تبديل المحل </a>
          </p>
        }
        @if (inactive) {
          <p class="k-alert k-alert--warning" role="status" data-testid="login-inactive">انتهت الجلسة بسبب عدم النشاط لمدة ساعتين. يرجى تسجيل الدخول مجدداً.</p>
        }

        <form (ngSubmit)="submit()" novalidate>
          <label class="k-field">
            <span class="k-field__label">اسم المستخدم</span>
            <input class="k-input" name="username" autocomplete="username" autofocus data-testid="login-username"
              [ngModel]="username()" (ngModelChange)="username.set($event)" />
          </label>
          <label class="k-field">
            <span class="k-field__label">كلمة المرور</span>
            <input class="k-input" type="password" name="password" autocomplete="current-password" data-testid="login-password"
              [ngModel]="password()" (ngModelChange)="password.set($event)" />
          </label>
          @if (error()) {
            <p class="k-alert k-alert--error" role="alert" data-testid="login-error">{{ error() }}</p>
          }
          <button type="submit" class="btn btn--primary btn--block btn--large" data-testid="login-submit" [disabled]="busy()">
            {{ busy() ? 'جاري التحقق والدخول...' : 'تسجيل الدخول إلى النظام' }}
          </button>
        </form>

        <button type="button" class="auth__link" data-testid="forgot-password" (click)="openRecovery()">نسيت كلمة المرور؟</button>

        @if (recoveryOpen()) {
          <div class="recovery" data-testid="recovery-panel">
            @if (resetEnabled() === null) {
              <p class="muted">…</p>
            } @else if (resetEnabled()) {
              <h2 class="recovery__title">استعادة تلقائية عبر البريد الإلكتروني</h2>
              <p>أدخل اسم المستخدم أو البريد الإلكتروني لإرسال رابط تعيين كلمة مرور جديدة.</p>
              <p class="muted">تعمل فقط للحسابات التي أضافت بريدها الإلكتروني مسبقاً.</p>
              <form (ngSubmit)="sendRecovery()">
                <input class="k-input" name="identifier" data-testid="recovery-identifier"
                  [ngModel]="identifier()" (ngModelChange)="identifier.set($event)" />
                <button type="submit" class="btn btn--block" data-testid="recovery-send" [disabled]="recoveryBusy()">
                  {{ recoveryBusy() ? 'جارٍ الإرسال…' : 'إرسال رابط الاستعادة' }}
                </button>
              </form>
            } @else {
              <p data-testid="recovery-disabled">الاستعادة التلقائية عبر البريد الإلكتروني غير مفعّلة على هذا الخادم حالياً.</p>
              <h3 class="recovery__title">لم تُضف بريدك الإلكتروني بعد؟</h3>
              <p><strong>إن كنت كاشيراً:</strong> اطلب من مدير المحل أن يضبط لك كلمة مرور جديدة من شاشة المستخدمين.</p>
              <p><strong>إن كنت المدير:</strong> تواصل مع الدعم عبر واتساب. يرسل لك الدعم رابطاً تفتحه من جهازك وتكتب فيه كلمة مرور جديدة بنفسك — لا أحد يعرفها غيرك، والرابط يعمل مرّة واحدة.</p>
            }
            @if (recoveryMessage(); as m) {
              <p class="k-alert" [class.k-alert--error]="m.failed" role="status" data-testid="recovery-message">{{ m.text }}</p>
            }
          </div>
        }
      </section>
    </main>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class LoginPage implements OnInit {
  protected readonly host = inject(ShopHostService);
  protected readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly router = inject(Router);
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  private readonly firstScreen = inject(FirstScreen);
  protected readonly desktop = isDesktop();
  protected readonly inactive = inject(ActivatedRoute).snapshot.queryParamMap.get('reason') === 'inactive';
  protected readonly safeLogo = isSafeExternalUrl;

  protected readonly username = signal('');
  protected readonly password = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly recoveryOpen = signal(false);
  protected readonly resetEnabled = signal<boolean | null>(null);
  protected readonly identifier = signal('');
  protected readonly recoveryBusy = signal(false);
  protected readonly recoveryMessage = signal<{ text: string; failed: boolean } | null>(null);

  ngOnInit(): void {
    if (this.desktop && !this.host.isConfigured()) {
      void this.router.navigate(['/select-shop']);
      return;
    }
    this.store.remove('kesto-login-theme');
    // The shop's name and logo are read once the form is on the glass: the form does not wait for the call.
    void this.firstScreen.drawn.then(() => this.settings.whenLoaded(true));
  }

  protected async submit(): Promise<void> {
    const username = this.username().trim();
    const password = this.password();
    this.error.set(null);
    if (!username || !password) {
      this.error.set('الرجاء إدخال اسم المستخدم وكلمة المرور');
      return;
    }
    this.busy.set(true);
    try {
      const { user, offline } = await this.auth.login(username, password);
      await this.router.navigateByUrl(landingRoute(user, !offline && this.reach.isOnline()));
    } catch (e) {
      this.error.set(e instanceof SignInError && e.message ? e.message : SignInMessages.wrongCredentials);
    } finally {
      this.busy.set(false);
    }
  }

  protected async openRecovery(): Promise<void> {
    this.recoveryOpen.set(true);
    this.identifier.set(this.username());
    if (this.resetEnabled() !== null) return;
    try {
      const reply = await firstValueFrom(this.http.get<{ enabled?: unknown }>(apiUrl(API_PREFIX, 'auth/password-reset/request/'), { context: silent() }));
      this.resetEnabled.set(reply?.enabled === true);
    } catch {
      this.resetEnabled.set(false);
    }
  }

  protected async sendRecovery(): Promise<void> {
    const identifier = this.identifier().trim();
    if (!identifier) {
      this.recoveryMessage.set({ text: RecoveryMessages.empty, failed: true });
      return;
    }
    this.recoveryBusy.set(true);
    try {
      const reply = await firstValueFrom(this.http.post<{ detail?: unknown }>(
        apiUrl(API_PREFIX, 'auth/password-reset/request/'), { identifier }, { context: silent() }));
      this.recoveryMessage.set({ text: typeof reply?.detail === 'string' && reply.detail ? reply.detail : RecoveryMessages.sent, failed: false });
    } catch (e) {
      const status = e instanceof HttpErrorResponse ? e.status : 0;
      const detail = e instanceof HttpErrorResponse && typeof e.error?.detail === 'string' ? e.error.detail : null;
      if (status === 503) this.resetEnabled.set(false);
      this.recoveryMessage.set({ text: recoveryFailureText(status, detail), failed: true });
    } finally {
      this.recoveryBusy.set(false);
    }
  }
}
