import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../core/session/api-paths';
import { AuthService } from '../core/session/auth.service';
import { silent } from '../core/session/request-options';

export interface PhoneChallenge {
  challenge_id: string;
  poll_secret: string;
  phone: string;
  whatsapp_number?: string;
  message?: string;
}

export interface PhoneStatus {
  verified: boolean;
  phone_verification_token: string | null;
  status: 'pending' | 'verified' | 'expired' | 'used' | 'mismatch_detected' | string;
  mismatch_detected?: boolean;
  warning?: string | null;
  detail?: string | null;
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The first message of a refused change: the password's, the field's, else detail, else the fallback. */
export function contactErrorText(error: unknown, field: string, fallback: string): string {
  const b = (error as { error?: Record<string, unknown> } | null)?.error;
  if (b && typeof b === 'object') {
    for (const k of ['current_password', field]) {
      const v = b[k];
      if (Array.isArray(v) && typeof v[0] === 'string') return v[0];
    }
    if (typeof b['detail'] === 'string' && b['detail']) return b['detail'];
  }
  return fallback;
}

export function validEmail(email: string): boolean {
  return EMAIL.test(email);
}

/** The signed-in user's own e-mail address and phone number. */
@Injectable({ providedIn: 'root' })
export class AccountContactService {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);

  private post<T>(path: string, body: unknown): Promise<T> {
    return firstValueFrom(this.http.post<T>(apiUrl(API_PREFIX, path), body, { context: silent() }));
  }

  /** Saves a contact field without a check, then reads the user record again. */
  async saveDirectly(field: 'email' | 'phone', value: string, currentPassword: string): Promise<void> {
    await firstValueFrom(this.http.patch(apiUrl(API_PREFIX, 'auth/me/'), { [field]: value, current_password: currentPassword }, { context: silent() }));
    await this.auth.refreshCurrentUser(true);
  }

  sendEmailCode(email: string, currentPassword: string): Promise<{ email: string }> {
    return this.post('auth/me/email/send-code/', { email, current_password: currentPassword });
  }

  async confirmEmail(email: string, code: string): Promise<void> {
    await this.post('auth/me/email/confirm/', { email, code });
    await this.auth.refreshCurrentUser(true);
  }

  startPhone(phone: string, currentPassword: string): Promise<PhoneChallenge> {
    return this.post('auth/me/phone/start/', { phone, current_password: currentPassword });
  }

  phoneStatus(challenge: PhoneChallenge): Promise<PhoneStatus> {
    return this.post('auth/me/phone/status/', { challenge_id: challenge.challenge_id, poll_secret: challenge.poll_secret });
  }

  async confirmPhone(phone: string, token: string): Promise<void> {
    await this.post('auth/me/phone/confirm/', { phone, phone_verification_token: token });
    await this.auth.refreshCurrentUser(true);
  }
}
