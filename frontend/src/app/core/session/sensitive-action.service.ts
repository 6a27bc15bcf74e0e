import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { Injectable, Injector, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { OFFLINE_VAULT } from './offline-vault';
import { NoticeService } from '../notices/notice.service';
import { StoreSettingsService } from '../settings/store-settings.service';
import { LOCAL_STORE } from '../storage/store-tokens';
import { readJson } from '../storage/web-storage';
import { API_PREFIX, apiUrl } from './api-paths';
import { AuthService } from './auth.service';
import { ReachabilityService } from './reachability.service';
import { silent } from './request-options';
import type { SensitiveActionDialogData } from './sensitive-action-dialog';
import { SessionKeys } from './session-keys';

export interface SensitiveConfirmation {
  actionLabel: string;
  userId: number | string | null;
  verifiedAt: string;
  mode: 'online' | 'offline_vault';
}

const AUDIT_KEPT = 50;
export const SensitiveMessages = {
  wrongPin: 'الرمز غير صحيح',
  wrongPassword: 'كلمة المرور غير صحيحة',
  locked: 'تم قفل التأكيد مؤقتاً بعد عدة محاولات خاطئة. حاول لاحقاً.',
  expired: 'انتهت مهلة التحقّق دون اتصال — يلزم اتصال بالإنترنت',
  unavailable: 'تعذّر التأكيد — يلزم اتصال بالإنترنت',
} as const;

/** Asks the user to confirm a sensitive action with the quick code or the password. */
@Injectable({ providedIn: 'root' })
export class SensitiveActionService {
  private readonly injector = inject(Injector);
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly vault = inject(OFFLINE_VAULT);
  private readonly store = inject(LOCAL_STORE);
  private readonly notices = inject(NoticeService);

  /** Resolves true when the action may go ahead. */
  async confirm(actionName: string): Promise<boolean> {
    await this.settings.whenLoaded(true);
    if (!this.settings.switches().confirmSensitiveWithPin) return true;
    const user = this.auth.currentUser();
    const hasQuickPin = !!user?.has_quick_pin;
    const wrong = hasQuickPin ? SensitiveMessages.wrongPin : SensitiveMessages.wrongPassword;
    let error: string | null = null;
    for (;;) {
      const secret = await this.ask({ actionName, hasQuickPin, error });
      if (!secret) return false;
      const verdict = await this.check(secret);
      if (verdict === 'online' || verdict === 'offline_vault') {
        this.record(actionName, verdict);
        return true;
      }
      if (verdict === 'wrong') {
        error = wrong;
        continue;
      }
      if (verdict !== 'refused') this.notices.show('error', verdict);
      return false;
    }
  }

  /** The dialog, with the dialog service and the forms module under it, loads on first use, not with the frame. */
  private async ask(data: SensitiveActionDialogData): Promise<string | null> {
    const [{ Dialog }, { SensitiveActionDialog }] = await Promise.all([import('@angular/cdk/dialog'), import('./sensitive-action-dialog')]);
    const ref = this.injector.get(Dialog).open<string | null, SensitiveActionDialogData>(SensitiveActionDialog, {
      data, direction: 'rtl', ariaLabel: `تأكيد ${data.actionName}`, panelClass: 'k-dialog-panel',
    });
    return (await firstValueFrom(ref.closed)) ?? null;
  }

  /** 'online' / 'offline_vault' on success, 'wrong' to ask again, 'refused', or a message to show. */
  private async check(secret: string): Promise<string> {
    if (this.reach.isOnline()) {
      try {
        await firstValueFrom(this.http.post(apiUrl(API_PREFIX, 'auth/confirm-action/'), { pin: secret }, { context: silent() }));
        return 'online';
      } catch (e) {
        if (!(e instanceof HttpErrorResponse)) return 'refused';
        if (e.status === 401) return 'wrong';
        if (e.status !== 0) return 'refused';
      }
    }
    const user = this.auth.currentUser();
    if (!user) return SensitiveMessages.unavailable;
    switch (await this.vault.verifyPin(user.id, secret)) {
      case 'ok': return 'offline_vault';
      case 'wrong': return 'wrong';
      case 'locked': return SensitiveMessages.locked;
      case 'expired': return SensitiveMessages.expired;
      default: return SensitiveMessages.unavailable;
    }
  }

  private record(actionLabel: string, mode: SensitiveConfirmation['mode']): void {
    const entry: SensitiveConfirmation = {
      actionLabel, userId: this.auth.currentUser()?.id ?? null, verifiedAt: new Date().toISOString(), mode,
    };
    if (mode !== 'offline_vault') return;
    const audit = readJson<unknown>(this.store, SessionKeys.sensitiveAudit, []);
    const list = Array.isArray(audit) ? audit : [];
    this.store.set(SessionKeys.sensitiveAudit, JSON.stringify([...list, entry].slice(-AUDIT_KEPT)));
  }
}
