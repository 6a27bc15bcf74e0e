import { HttpErrorResponse } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { ConfirmService } from '../core/notices/confirm.service';
import { NoticeService } from '../core/notices/notice.service';
import { AuthService, SignInError, SignInOutcome } from '../core/session/auth.service';
import { SessionUser } from '../core/session/user';

/** The failure text of a quick-code sign-in. */
export function quickCodeError(error: unknown): string {
  if (error instanceof SignInError && error.why.offline && error.message) return error.message;
  const status = error instanceof HttpErrorResponse ? error.status
    : error instanceof SignInError ? error.why.status
    : (error as { status?: number } | null)?.status;
  if (status === 403) return 'لم يُضبط رمز لهذا المستخدم — يضبطه المدير من إدارة المستخدمين';
  if (status === 429) return 'محاولات كثيرة — انتظر قليلاً ثم أعد المحاولة';
  if (status === 401) return 'الرمز غير صحيح';
  return 'تعذّر تبديل المستخدم';
}

export interface QuickCodeLabels {
  title: string;
  message: string;
  confirmLabel: string;
}

/**
 * The code dialog: asks for a user's quick code and signs in with it (online,
 * or through the offline vault), again after each refusal with the field
 * cleared, until it succeeds or the user closes it.
 */
@Injectable({ providedIn: 'root' })
export class QuickCodeSignIn {
  private readonly auth = inject(AuthService);
  private readonly confirm = inject(ConfirmService);
  private readonly notices = inject(NoticeService);

  /** The sign-in's outcome, or null when the dialog was closed. */
  async ask(user: SessionUser, labels: QuickCodeLabels): Promise<SignInOutcome | null> {
    for (;;) {
      const answer = await this.confirm.ask({ title: labels.title, message: labels.message, confirmLabel: labels.confirmLabel,
        cancelLabel: 'إلغاء', inputPlaceholder: 'الرمز', inputType: 'password', inputMode: 'numeric', type: 'info' });
      if (answer.choice !== 'confirm') return null;
      if (!answer.input) {
        this.notices.warning('أدخل الرمز');
        continue;
      }
      try {
        return await this.auth.quickLogin(user.id, answer.input);
      } catch (e) {
        this.notices.error(quickCodeError(e));
      }
    }
  }
}
