import { ChangeDetectionStrategy, Component, DestroyRef, inject, output, signal } from '@angular/core';
import { CurrencyConfigService } from '../core/regional/currency-config.service';
import { AuthService } from '../core/session/auth.service';
import { AccountContactService, PhoneChallenge, contactErrorText, validEmail } from './account-contact.service';

const POLL_MS = 2_500;

/** The signed-in user's e-mail address and phone number, confirmed by a code or a WhatsApp message where the shop asks so. */
@Component({
  selector: 'app-account-dialog',
  host: { '(document:keydown.escape)': 'close()', '(document:visibilitychange)': 'pollNow()' },
  template: `
    <div class="ad__backdrop" (click)="close()"></div>
    <div class="ad k-dialog" role="dialog" aria-label="البريد والهاتف" data-testid="account-dialog">
      <h2 class="k-dialog__title">البريد الإلكتروني ورقم الهاتف</h2>
      <label class="k-field"><span class="k-field__label">البريد الإلكتروني</span>
        <input class="k-input" dir="ltr" type="email" data-testid="account-email" [value]="email()" (input)="email.set($any($event.target).value)" /></label>
      @if (codeSentTo(); as to) {
        <p class="muted">أرسلنا رمز تأكيد من ٦ أرقام إلى <bdi dir="ltr">{{ to }}</bdi> أدخل الرمز لتثبيت البريد على حسابك.</p>
        <input class="k-input" dir="ltr" inputmode="numeric" data-testid="account-email-code" [value]="code()" (input)="code.set($any($event.target).value)" />
      }
      <label class="k-field"><span class="k-field__label">رقم الهاتف</span>
        <input class="k-input" dir="ltr" type="tel" data-testid="account-phone" [value]="phone()" (input)="phone.set($any($event.target).value)" /></label>
      @if (challenge(); as c) {
        <p class="k-alert" data-testid="account-phone-challenge">أرسل الرسالة <strong dir="ltr">{{ c.message }}</strong> عبر واتساب من رقمك إلى <bdi dir="ltr">{{ c.whatsapp_number }}</bdi></p>
      }
      <label class="k-field"><span class="k-field__label">كلمة المرور الحالية</span>
        <input class="k-input" type="password" data-testid="account-password" [value]="password()" (input)="password.set($any($event.target).value)" /></label>
      @if (message(); as m) { <p class="k-alert" [class.k-alert--error]="m.error" data-testid="account-message">{{ m.text }}</p> }
      <div class="k-dialog__actions">
        @if (codeSentTo()) { <button type="button" class="btn btn--primary" [disabled]="busy()" (click)="confirmEmail()">تأكيد البريد</button> }
        @else { <button type="button" class="btn btn--primary" data-testid="account-save-email" [disabled]="busy()" (click)="saveEmail()">حفظ البريد</button> }
        <button type="button" class="btn" data-testid="account-save-phone" [disabled]="busy() || !!challenge()" (click)="savePhone()">حفظ الهاتف</button>
        <button type="button" class="btn" (click)="close()">إغلاق</button>
      </div>
    </div>
  `,
  styles: `
    .ad__backdrop { position: fixed; inset: 0; z-index: var(--kit-layer-dialog); background: rgb(16 24 20 / 45%); }
    .ad { position: fixed; z-index: calc(var(--kit-layer-dialog) + 1); top: 50%; left: 50%; transform: translate(-50%, -50%); width: min(460px, calc(100vw - 32px)); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AccountDialog {
  private readonly auth = inject(AuthService);
  private readonly account = inject(AccountContactService);
  private readonly config = inject(CurrencyConfigService);
  readonly closed = output<void>();

  protected readonly email = signal(this.auth.currentUser()?.email ?? '');
  protected readonly phone = signal(this.auth.currentUser()?.phone ?? '');
  protected readonly password = signal('');
  protected readonly code = signal('');
  protected readonly codeSentTo = signal<string | null>(null);
  protected readonly challenge = signal<PhoneChallenge | null>(null);
  protected readonly busy = signal(false);
  protected readonly message = signal<{ text: string; error: boolean } | null>(null);
  private timer: ReturnType<typeof setInterval> | null = null;

  constructor() {
    inject(DestroyRef).onDestroy(() => this.stopPolling());
  }

  private say(text: string, error = false): void {
    this.message.set({ text, error });
  }

  protected close(): void {
    this.stopPolling();
    this.closed.emit();
  }

  protected async saveEmail(): Promise<void> {
    const email = this.email().trim().toLowerCase();
    if (email && !validEmail(email)) return this.say('أدخل بريداً إلكترونياً صحيحاً.', true);
    if (!this.password()) return this.say('أدخل كلمة المرور الحالية لتأكيد هويتك.', true);
    const user = this.auth.currentUser();
    this.busy.set(true);
    try {
      if (email && email !== (user?.email ?? '') && user?.email_verification_enabled !== false) {
        await this.account.sendEmailCode(email, this.password());
        this.codeSentTo.set(email);
        this.say('أرسلنا رمز التأكيد — أدخله أعلاه.');
      } else {
        await this.account.saveDirectly('email', email, this.password());
        this.say(email ? 'تم حفظ بريدك الإلكتروني بنجاح. يمكنك استخدامه لاستعادة كلمة المرور.' : 'تمت إزالة البريد الإلكتروني من حسابك.');
      }
    } catch (e) {
      this.say(contactErrorText(e, 'email', this.codeSentTo() ? 'تعذّر حفظ البريد الإلكتروني. تحقّق من الاتصال وحاول مجدداً.'
        : 'تعذّر إرسال رمز التأكيد. تحقّق من البيانات وحاول مجدداً.'), true);
    } finally {
      this.busy.set(false);
    }
  }

  protected async confirmEmail(): Promise<void> {
    const to = this.codeSentTo();
    if (!to) return;
    if (!this.code().trim()) return this.say('أدخل رمز التأكيد المكوّن من ٦ أرقام.', true);
    this.busy.set(true);
    try {
      await this.account.confirmEmail(to, this.code().trim());
      this.codeSentTo.set(null);
      this.say('تم تأكيد وحفظ بريدك الإلكتروني بنجاح.');
    } catch (e) {
      this.say(contactErrorText(e, 'code', 'رمز التأكيد غير صحيح أو منتهي الصلاحية.'), true);
    } finally {
      this.busy.set(false);
    }
  }

  protected async savePhone(): Promise<void> {
    if (!this.password()) return this.say('أدخل كلمة المرور الحالية لتأكيد هويتك.', true);
    const user = this.auth.currentUser();
    const phone = this.config.normalizePhone(this.phone().trim());
    this.busy.set(true);
    try {
      if (phone && user?.phone_verification_enabled === true && (phone !== user.phone || !user.phone_verified)) {
        this.challenge.set(await this.account.startPhone(phone, this.password()));
        this.startPolling();
      } else {
        await this.account.saveDirectly('phone', phone, this.password());
        this.say(phone ? 'تم حفظ رقم الهاتف بنجاح.' : 'تمت إزالة رقم الهاتف من حسابك.');
      }
    } catch (e) {
      this.say(contactErrorText(e, 'phone', user?.phone_verification_enabled ? 'تعذّر بدء التحقّق عبر واتساب. تحقّق من البيانات وحاول مجدداً.'
        : 'تعذّر حفظ رقم الهاتف. تحقّق من الاتصال وحاول مجدداً.'), true);
    } finally {
      this.busy.set(false);
    }
  }

  private startPolling(): void {
    this.stopPolling();
    this.timer = setInterval(() => void this.pollNow(), POLL_MS);
  }

  private stopPolling(): void {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
  }

  protected async pollNow(): Promise<void> {
    const c = this.challenge();
    if (!c || globalThis.document?.visibilityState === 'hidden') return;
    try {
      const s = await this.account.phoneStatus(c);
      if (s.mismatch_detected || s.status === 'mismatch_detected') {
        this.say(s.warning || `وصلت رسالة برمزك من رقم واتساب مختلف عن ${c.phone} أرسل الرسالة من نفس الرقم أو عدّل الرقم.`, true);
      } else if (s.verified && s.phone_verification_token) {
        this.stopPolling();
        this.challenge.set(null);
        try {
          await this.account.confirmPhone(c.phone, s.phone_verification_token);
          this.say('تم تأكيد وحفظ رقم هاتفك عبر واتساب بنجاح.');
        } catch {
          this.say('تعذّر تثبيت رقم الهاتف المؤكَّد. أعد المحاولة.', true);
        }
      } else if (s.status === 'expired' || s.status === 'used') {
        this.stopPolling();
        this.challenge.set(null);
        this.say(s.detail || 'انتهت مهلة رمز التأكيد. أعد المحاولة لإنشاء رمز جديد.', true);
      }
    } catch {
      /* the next poll tries again */
    }
  }
}
