/** The notice title for a failed request's status. */
export function errorTitleForStatus(status: number): string {
  switch (status) {
    case 400: return 'بيانات غير مقبولة';
    case 403: return 'لا تملك صلاحية لهذا الإجراء';
    case 404: return 'العنصر المطلوب غير موجود';
    case 409: return 'تعارض مع حالة قائمة';
    case 413: return 'الملف أكبر من الحدّ المسموح';
    case 422: return 'بيانات غير مقبولة';
    case 429: return 'طلبات كثيرة في وقت قصير — أمهِل قليلاً';
    case 500: return 'عطل في الخادم';
    case 502: return 'الخادم لا يستجيب';
    case 503: return 'الخدمة متوقّفة مؤقتاً';
    case 504: return 'الخادم تأخّر في الردّ';
    default: return 'تعذّر إتمام الطلب';
  }
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** The JSON body of a failed request, when it has one. */
export function errorBody(error: unknown): Record<string, unknown> {
  const body = (error as { error?: unknown } | null)?.error;
  return isRecord(body) ? body : {};
}

/** The first text of a value that is a text or a list of texts. */
function firstText(v: unknown): string | null {
  if (typeof v === 'string' && v.trim()) return v;
  if (Array.isArray(v)) {
    const t = v.find((x) => typeof x === 'string' && x.trim());
    return typeof t === 'string' ? t : null;
  }
  return null;
}

/** The first text of a body's field that is a text or a list of texts. */
export function fieldText(body: Record<string, unknown>, field: string): string | null {
  return firstText(body[field]);
}

/** The first text of the first field whose value is a list of texts. */
function firstFieldMessage(body: Record<string, unknown>): string | null {
  for (const value of Object.values(body)) {
    if (Array.isArray(value) && value.length > 0 && value.every((x) => typeof x === 'string')) {
      const t = firstText(value);
      if (t) return t;
    }
  }
  return null;
}

/** The detail of an error notice: `detail`, `error`, `non_field_errors`, then the first field's first text. */
export function noticeDetail(body: unknown): string | null {
  if (typeof body === 'string') return body.trim() && !body.trimStart().startsWith('<') ? body : null;
  if (!isRecord(body)) return null;
  return firstText(body['detail']) ?? firstText(body['error']) ?? firstText(body['non_field_errors']) ?? firstFieldMessage(body);
}

/** What a screen shows for a failed request: `detail`, else `message` or `error`, else the first field's first message, else its own text. */
export function failureText(body: unknown, fallback: string): string {
  if (!isRecord(body)) return fallback;
  return firstText(body['detail']) ?? firstText(body['message']) ?? firstText(body['error']) ?? firstFieldMessage(body) ?? fallback;
}

/** The server's text of a failed request (an HttpErrorResponse), else the screen's own. */
export function requestFailureText(e: unknown, fallback: string): string {
  return noticeDetail((e as { error?: unknown } | null)?.error) ?? fallback;
}
