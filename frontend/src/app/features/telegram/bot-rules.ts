export interface BotStatus {
  has_token?: boolean;
  has_gemini_key?: boolean;
  is_enabled?: boolean;
  bot_username?: string;
  webhook_set_at?: string | null;
  stats?: { active_accounts?: number };
}

/** What keeps the bot from working, in the order a shop fixes them; empty when it is ready. */
export function botMissing(s: BotStatus): string[] {
  const out: string[] = [];
  if (!s.has_token) out.push('لم يُضبط رمز البوت بعد.');
  else if (!s.bot_username) out.push('لم يُفحص الاتصال — اضغط «فحص الاتصال» ليُعرف اسم البوت.');
  if (s.has_token && !s.webhook_set_at) out.push('لم يُسجَّل الويبهوك عند تلغرام بعد — اضغط «فحص الاتصال»، وبدونه لا تصل رموز الربط إلى المحل.');
  if (!s.has_gemini_key) out.push('لا مفتاح Gemini — الرسائل الصوتية معطّلة.');
  if (s.has_token && !s.is_enabled) out.push('البوت موقوف بمفتاح التفعيل.');
  if (!s.stats?.active_accounts) out.push('لا حساب تلغرام مربوط بعد.');
  return out;
}

export const isReady = (s: BotStatus): boolean => !!s.has_token && !!s.has_gemini_key && !!s.is_enabled;

/** The answer of a connection test as the text shown, and whether it went well. */
export function testOutcome(r: { ok?: boolean; webhook?: boolean; username?: string; detail?: string }): { ok: boolean; text: string } {
  if (r.ok && r.webhook === false) return { ok: false, text: r.detail || 'البوت يعمل لكن تعذّر تسجيل الويبهوك عند تلغرام.' };
  if (r.ok) return { ok: true, text: `الاتصال سليم وسُجّل الويبهوك — البوت: @${r.username ?? ''}` };
  return { ok: false, text: r.detail || 'تعذّر الاتصال بتلغرام.' };
}

/** The keys pasted in bulk, one a line (or separated by spaces). */
export function pastedKeys(text: string): string[] {
  return text.split(/\s+/).map((k) => k.trim()).filter(Boolean);
}

export function testAllText(total: number, ok: number): string {
  return total > 0 && ok === total ? `جميع المفاتيح (${total}) صالحة وتعمل.` : `نتيجة الفحص: ${ok} من ${total} مفاتيح تعمل.`;
}

export const ORDER_STATUS: Record<string, string> = {
  pending: 'قيد المعالجة', needs_input: 'ينقصها بيان', awaiting_confirmation: 'بانتظار التأكيد', confirmed: 'سُجّلت', rejected: 'أُلغيت', failed: 'تعذّرت',
};
