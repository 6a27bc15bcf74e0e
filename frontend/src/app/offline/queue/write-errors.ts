/** A refused write, with the status, code and text the screens show. */
export class OfflineWriteError extends Error {
  override readonly name = 'OfflineWriteError';
  constructor(readonly status: number, readonly code: string, message: string, readonly statusText?: string) {
    super(message);
  }
}

export const PERMISSION_DENIED_TEXT = 'ليست لديك صلاحية لتنفيذ هذه العملية.';
export const PERIOD_LOCKED_TEXT = 'لا يمكن التسجيل أو التعديل داخل فترة محاسبية مقفلة نهائياً لهذا التاريخ.';
export const PERIOD_CLOSED_TEXT = 'لا يمكن التسجيل أو التعديل داخل فترة محاسبية مغلقة لهذا التاريخ.';
export const ONLINE_ONLY_TEXT = 'هذا الإجراء مضبوط على «اتصال إلزامي فقط» حسب سياسة المحل، ولا يمكن تنفيذه دون إنترنت.';
export const DEPENDENT_TEXT = 'توجد عملية معلّقة مرتبطة بهذا المستند (مثل مرتجع أو دفعة). ألغِها أولاً ثم ألغِ هذا المستند.';
export const ALREADY_CANCELLED_TEXT = 'هذه العملية ملغاة مسبقاً.';
export const FOLDED_CANCEL_TEXT = 'تم إلغاء العملية المحلية قبل المزامنة وعكس أثرها فوراً.';
export const QUEUED_CANCEL_TEXT = 'تم تسجيل الإلغاء محلياً وسيُرفع تلقائياً عند توفر الاتصال.';
export const UNSUPPORTED_CANCEL_TEXT = 'نوع الإلغاء غير مدعوم: ';
export const UNKNOWN_JOB_TYPE_TEXT = 'نوع عملية غير معروف: ';
export const EMPTY_ATTACHMENT_NAME_TEXT = 'اسم المرفق فارغ: ';
export const DISCARD_SYNCING_TEXT = 'لا يمكن حذف عملية قيد الإرسال الآن؛ انتظر انتهاء المزامنة.';

export const permissionDenied = () => new OfflineWriteError(403, 'PERMISSION_DENIED', PERMISSION_DENIED_TEXT);
export const onlineOnlyPolicy = () => new OfflineWriteError(0, 'ONLINE_ONLY_POLICY', ONLINE_ONLY_TEXT, 'Online Policy Required');
export const dependentOperations = () => new OfflineWriteError(409, 'DEPENDENT_OPERATIONS_EXIST', DEPENDENT_TEXT);

/** Whether a failed send may wait in the outbox: the server was not reached or asked to come back. */
export function isQueueableFailure(error: unknown): boolean {
  if (error instanceof OfflineWriteError) return false;
  const e = (error ?? {}) as { status?: unknown; name?: unknown };
  if (e.name === 'TimeoutError') return true;
  const status = typeof e.status === 'number' ? e.status : 0;
  return status === 0 || status === 429 || status === 502 || status === 503 || status === 504;
}
