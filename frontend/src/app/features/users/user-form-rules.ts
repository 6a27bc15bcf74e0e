import { toWesternDigits } from '../../core/money/decimal-text';
import { fieldText } from '../../core/session/http-errors';
import { Exceptions } from './permission-rules';

export interface UserFormValue {
  username: string;
  full_name: string;
  email: string;
  quick_pin: string;
  password: string;
  is_active: boolean;
  access_role: string;
}

export const UserFormTexts = {
  nameRequired: 'الرجاء إدخال الاسم الكامل واسم المستخدم',
  passwordRequired: 'كلمة المرور مطلوبة لإنشاء الحساب الجديد',
  badQuickCode: 'رمز PIN يجب أن يتراوح بين 4 إلى 8 أرقام',
  updateFailed: 'فشل تحديث بيانات المستخدم',
  createFailed: 'فشل إنشاء حساب المستخدم. قد يكون اسم المستخدم أو البريد أو رمز PIN مكرراً.',
} as const;

/**
 * The quick code as it is sent: its digits in ASCII (Arabic-Indic ones
 * accepted), or null when it is not 4 to 8 digits. A code with letters
 * could never be typed on the quick-code pad, so it is refused too.
 */
export function quickCodeDigits(text: string): string | null {
  const digits = toWesternDigits(text.trim());
  return /^[0-9]{4,8}$/.test(digits) ? digits : null;
}

/** The first thing wrong with the form, in the order the user reads it, else null. */
export function userFormError(v: UserFormValue, creating: boolean): string | null {
  if (!v.full_name.trim() || !v.username.trim()) return UserFormTexts.nameRequired;
  if (creating && !v.password) return UserFormTexts.passwordRequired;
  if (v.quick_pin.trim() !== '' && quickCodeDigits(v.quick_pin) === null) return UserFormTexts.badQuickCode;
  return null;
}

/** What a create or an update sends; the password and quick code only when given. */
export function userPayload(v: UserFormValue, exceptions: Exceptions, creating: boolean): Record<string, unknown> {
  const body: Record<string, unknown> = {
    username: v.username.trim(), full_name: v.full_name.trim(), email: v.email.trim(), is_active: v.is_active,
    access_role: v.access_role, granted_permissions: exceptions.granted, revoked_permissions: exceptions.revoked,
  };
  if (creating || v.password) body['password'] = v.password;
  const pin = v.quick_pin.trim() === '' ? null : quickCodeDigits(v.quick_pin);
  if (pin !== null) body['quick_pin'] = pin;
  return body;
}

/** A refused save as the form shows it: the field the server names first, else its detail, else the fallback. */
export function userSaveFailure(body: unknown, creating: boolean): string {
  const fallback = creating ? UserFormTexts.createFailed : UserFormTexts.updateFailed;
  if (body === null || typeof body !== 'object' || Array.isArray(body)) return fallback;
  const fields = creating ? ['email', 'username', 'quick_pin', 'detail'] : ['email', 'quick_pin', 'detail'];
  for (const f of fields) {
    const text = fieldText(body as Record<string, unknown>, f);
    if (text) return text;
  }
  return fallback;
}
