import { HttpClient, HttpErrorResponse, HttpHeaders } from '@angular/common/http';
import { ChangeDetectionStrategy, Component, DestroyRef, OnInit, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { Router } from '@angular/router';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { silent } from '../../core/session/request-options';

interface ResetAccount {
  username?: string;
  full_name?: string;
  store_name?: string;
}

const MIN_PASSWORD = 8;

/** The reset token from the address fragment (decoded and trimmed), or empty. */
export function resetTokenFromHash(hash: string): string {
  const raw = hash.startsWith('#') ? hash.slice(1) : hash;
  try { return decodeURIComponent(raw).trim(); } catch { return raw.trim(); }
}

/** The server's messages for the two password fields, joined by spaces. */
export function passwordFieldErrors(body: unknown): string | null {
  if (typeof body !== 'object' || body === null) return null;
  const b = body as Record<string, unknown>;
  const texts = ['password', 'password_confirm'].flatMap((k) => {
    const v = b[k];
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : typeof v === 'string' ? [v] : [];
  });
  return texts.length ? texts.join(' ') : null;
}

@Component({
  selector: 'app-reset-password-page',
  imports: [FormsModule],
  template: `
    <main class="auth" data-testid="reset-password-page">
      <section class="auth__card k-card">
        <img class="auth__mark" src="assets/branding/kesto-icon.svg" alt="" width="64" height="64" />
        <h1 class="auth__title">تعيين كلمة مرور جديدة</h1>
        @if (!token) {
          <p class="k-alert k-alert--error" role="alert" data-testid="reset-error">رابط غير صالح. اطلب رابطاً جديداً عبر البريد الإلكتروني أو من الدعم.</p>
        } @else if (done()) {
          <p class="k-alert k-alert--success" role="status" data-testid="reset-done">تم تعيين كلمة المرور. يمكنك الدخول الآن.</p>
          <p class="muted">سُجّل الخروج من الجلسات السابقة على كل الأجهزة، ومُسح الرمز السريع.</p>
        } @else {
          @if (checking()) {
            <p class="muted" data-testid="reset-checking">جارٍ التحقّق من الرابط…</p>
          } @else if (account(); as a) {
            <p class="auth__lead" data-testid="reset-account">
              للحساب <strong dir="auto">{{ a.username }}</strong>@if (a.full_name) { ({{ a.full_name }})} في <strong>{{ a.store_name }}</strong>
            </p>
            <form (ngSubmit)="save()">
              <label class="k-field">
                <span class="k-field__label">كلمة المرور الجديدة</span>
                <input class="k-input" type="password" name="password" autocomplete="new-password" data-testid="reset-password"
                  [ngModel]="password()" (ngModelChange)="password.set($event)" />
              </label>
              <label class="k-field">
                <span class="k-field__label">تأكيد كلمة المرور</span>
                <input class="k-input" type="password" name="confirm" autocomplete="new-password" data-testid="reset-confirm"
                  [ngModel]="confirm()" (ngModelChange)="confirm.set($event)" />
              </label>
              <button type="submit" class="btn btn--primary btn--block" data-testid="reset-save" [disabled]="busy()">
                {{ busy() ? 'جارٍ الحفظ…' : 'حفظ كلمة المرور' }}
              </button>
            </form>
          }
          @if (error()) {
            <p class="k-alert k-alert--error" role="alert" data-testid="reset-error">{{ error() }}</p>
          }
        }
      </section>
    </main>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ResetPasswordPage implements OnInit {
  private readonly http = inject(HttpClient);
  private readonly router = inject(Router);
  private readonly destroyRef = inject(DestroyRef);
  protected readonly token = resetTokenFromHash(globalThis.location?.hash ?? '');
  protected readonly checking = signal(false);
  protected readonly account = signal<ResetAccount | null>(null);
  protected readonly password = signal('');
  protected readonly confirm = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly done = signal(false);

  ngOnInit(): void {
    // The token must not linger in the address bar or the history.
    if (globalThis.location?.hash) history.replaceState(history.state, '', location.pathname + location.search);
    if (this.token) void this.check();
  }

  private headers(): HttpHeaders {
    return new HttpHeaders({ 'X-Reset-Token': this.token });
  }

  private async check(): Promise<void> {
    this.checking.set(true);
    try {
      this.account.set(await firstValueFrom(this.http.get<ResetAccount>(apiUrl(API_PREFIX, 'auth/password-reset/'), { headers: this.headers(), context: silent() })));
    } catch (e) {
      const detail = e instanceof HttpErrorResponse && typeof e.error?.detail === 'string' ? e.error.detail : null;
      this.error.set(detail || 'تعذّر التحقّق من الرابط. تأكّد من اتصالك وحاول ثانية.');
    } finally {
      this.checking.set(false);
    }
  }

  protected async save(): Promise<void> {
    this.error.set(null);
    if (this.password().length < MIN_PASSWORD) return this.error.set('كلمة المرور يجب أن تكون ٨ محارف على الأقل.');
    if (this.password() !== this.confirm()) return this.error.set('الكلمتان غير متطابقتين.');
    this.busy.set(true);
    try {
      await firstValueFrom(this.http.post(apiUrl(API_PREFIX, 'auth/password-reset/'),
        { password: this.password(), password_confirm: this.confirm() }, { headers: this.headers(), context: silent() }));
      this.done.set(true);
      const timer = setTimeout(() => void this.router.navigate(['/login']), 4_000);
      this.destroyRef.onDestroy(() => clearTimeout(timer));
    } catch (e) {
      const body = e instanceof HttpErrorResponse ? e.error : null;
      const detail = typeof body?.detail === 'string' ? body.detail : null;
      this.error.set(passwordFieldErrors(body) || detail || 'تعذّر تعيين كلمة المرور. اطلب رابطاً جديداً من الدعم.');
    } finally {
      this.busy.set(false);
    }
  }
}
