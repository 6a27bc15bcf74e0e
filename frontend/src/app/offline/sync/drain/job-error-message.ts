/** The failure of one sent job as the drain sees it (an HTTP answer, a network loss or a time-out). */
export interface DrainFailure {
  status?: number | null;
  statusText?: string;
  /** The answer's body (object, list or text). */
  error?: unknown;
  message?: string;
  name?: string;
  code?: string;
  url?: string;
  timeout?: boolean;
  network?: boolean;
  retryAfter?: string | null;
}

export const NETWORK_TEXT = 'تعذّر الاتصال بالخادم مؤقتاً — سيُعاد الإرسال تلقائياً عند توفر الإنترنت';
export const TIMEOUT_TEXT = 'الاتصال بطيء أو انقضت المهلة — سيُعاد الإرسال تلقائياً';
export const GATEWAY_TEXT = 'تعذّر الاتصال بالخادم مؤقتاً — سيُعاد الإرسال تلقائياً';
export const BAD_GATEWAY_TEXT = 'الخادم غير متاح مؤقتاً — سيُعاد الإرسال تلقائياً';
export const STATUS_ZERO_TEXT = 'تعذّر الاتصال بالخادم — سيُعاد الإرسال تلقائياً عند توفر الإنترنت';
export const STALE_TEXT = 'تعدّل السجلّ على الخادم بعد آخر مزامنة — راجع الاختلافات قبل إعادة المحاولة';
export const LAST_RESORT_TEXT = 'فشل استكمال المزامنة — أعد المحاولة، فإن تكرّر فراجع الدعم.';

const STATUS_TEXTS: Record<number, string> = {
  401: 'انتهت صلاحية الجلسة أو يلزم تسجيل الدخول مجدداً (401)',
  403: 'غير مصرّح بالوصول — راجع صلاحيات الحساب (403)',
  404: 'نقطة المزامنة أو المسار غير متوفر على الخادم (404)',
  500: 'خطأ داخلي في الخادم (500) — راجع الدعم الفني',
};

const SKIPPED_FIELDS = new Set(['code', 'error_code', 'isTrusted', 'bubbles', 'cancelable', 'composed', 'type', 'current', 'server_snapshot', 'snapshot', 'period']);
const MAX = 200;

type Doc = Record<string, unknown>;
const isDoc = (v: unknown): v is Doc => !!v && typeof v === 'object' && !Array.isArray(v);
const nonEmpty = (v: unknown): v is string => typeof v === 'string' && v.trim() !== '';

function cut(text: string): string {
  const chars = [...text];
  return chars.length > MAX ? chars.slice(0, MAX).join('') + '…' : text;
}

function valueText(v: unknown): string {
  if (typeof v === 'string') return v;
  if (Array.isArray(v)) return v.map(valueText).join('، ');
  if (isDoc(v)) return JSON.stringify(v);
  return String(v);
}

/** The code a refusal names (`code`, else `error_code`). */
export function refusalCode(body: unknown): string {
  if (!isDoc(body)) return '';
  const code = body['code'] ?? body['error_code'];
  return typeof code === 'string' ? code : '';
}

function objectText(body: Doc): string | null {
  if (nonEmpty(body['detail'])) return body['detail'];
  const error = body['error'];
  if (nonEmpty(error)) return error;
  if (isDoc(error)) for (const k of ['message', 'detail', 'msg']) if (nonEmpty(error[k])) return error[k] as string;
  for (const k of ['message', 'msg', 'reason']) if (nonEmpty(body[k])) return body[k] as string;
  if (Array.isArray(body['non_field_errors']) && body['non_field_errors'].length) return body['non_field_errors'].map(valueText).join('، ');
  if (refusalCode(body) === 'STALE_VERSION') return STALE_TEXT;
  const fields = Object.entries(body).filter(([k, v]) => !SKIPPED_FIELDS.has(k) && v !== null && v !== undefined && v !== '');
  return fields.length ? fields.map(([k, v]) => `${k}: ${valueText(v)}`).join(' — ') : null;
}

function bodyText(body: unknown, status: number | null): string | null {
  if (typeof body === 'string') {
    if (!body.trim()) return null;
    if (/^\s*<(!doctype|html|head|body)/i.test(body)) return status ? `استجاب الخادم بخطأ (رمز ${status})` : 'استجاب الخادم بصفحة غير متوقعة';
    return body;
  }
  if (Array.isArray(body)) return body.length ? body.map(valueText).join('، ') : null;
  if (isDoc(body)) return objectText(body);
  return null;
}

/** The Arabic text a failed job shows, at most 200 characters. */
export function jobErrorMessage(failure: unknown): string {
  return cut(rawMessage(failure));
}

function rawMessage(failure: unknown): string {
  if (typeof failure === 'string') return failure || LAST_RESORT_TEXT;
  if (!isDoc(failure)) return LAST_RESORT_TEXT;
  const f = failure as DrainFailure & Doc;
  if (nonEmpty(f['customMessage'])) return f['customMessage'] as string;
  if (f.network) return NETWORK_TEXT;
  if (f.timeout || f.name === 'TimeoutError') return TIMEOUT_TEXT;
  const status = typeof f.status === 'number' ? f.status : null;
  if (status === 503 || status === 504) return GATEWAY_TEXT;
  if (status === 502) return BAD_GATEWAY_TEXT;
  if (status === 0) return STATUS_ZERO_TEXT;
  if (status === null && nonEmpty(f.message)) return f.message;
  const fromBody = bodyText(f.error, status);
  if (fromBody) return fromBody;
  if (status !== null && STATUS_TEXTS[status]) return STATUS_TEXTS[status];
  const message = f.message ?? '';
  if (/\b(503|504)\b|Gateway Timeout/i.test(message)) return GATEWAY_TEXT;
  if (status !== null && /^Http failure response/i.test(message)) {
    return `تعذّر استكمال العملية (رمز ${status}${f.statusText ? ' ' + f.statusText : ''}) — أعد المحاولة، فإن تكرّر فراجع الدعم.`;
  }
  if (nonEmpty(message)) return message;
  if (status !== null) return `فشل الاتصال بالخادم (رمز ${status}) — أعد المحاولة، فإن تكرّر فراجع الدعم.`;
  if (nonEmpty(f.code)) return `خطأ (${f.code}): ${f.message || 'تعذّر إكمال العملية'}`;
  if (nonEmpty(f.name)) return `${f.name}: ${f.message ?? ''}`;
  try {
    const json = JSON.stringify(failure);
    if (json && json !== '{}') return 'خطأ غير متوقع: ' + json;
  } catch { /* fall through */ }
  return LAST_RESORT_TEXT;
}

/** The period a blocked job falls in, in words, with its dates where the answer names them. */
export function periodText(body: unknown): string {
  const period = isDoc(body) && isDoc(body['period']) ? body['period'] : null;
  const range = period && period['start_date'] && period['end_date'] ? ` (${period['start_date']} → ${period['end_date']})` : '';
  if (period?.['state'] === 'locked') {
    return `هذه العملية تقع في مدّةٍ مقفلة نهائياً${range}، ولا تُفتح — أرقامها سُلّمت خارج المحل. راجع محاسبك: التصحيح يقع بحركةٍ في مدّةٍ مفتوحة.`;
  }
  return `هذه العملية تقع في مدّةٍ مقفلة${range}. افتح المدّة من شاشة المدد المحاسبية ثم اضغط «أعد المحاولة» — العملية محفوظة ولن تضيع.`;
}
