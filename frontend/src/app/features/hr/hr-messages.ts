import { HttpErrorResponse } from '@angular/common/http';

type Body = Record<string, unknown>;

function bodyOf(error: unknown): Body | null {
  const body = error instanceof HttpErrorResponse ? error.error : (error as { error?: unknown } | null)?.error;
  return body && typeof body === 'object' && !Array.isArray(body) ? (body as Body) : null;
}

function first(value: unknown): string | null {
  if (typeof value === 'string' && value.trim()) return value;
  if (Array.isArray(value)) return first(value[0]);
  return null;
}

/** A failure's text: the first of the server's named fields present, else the fixed text. */
export function failText(error: unknown, fields: readonly string[], fallback: string): string {
  const body = bodyOf(error);
  if (!body) return fallback;
  for (const f of fields) {
    const text = first(body[f]);
    if (text) return text;
  }
  return fallback;
}

/** The status of a failed request (0 when it never got an answer). */
export function statusOf(error: unknown): number {
  return error instanceof HttpErrorResponse ? error.status : Number((error as { status?: unknown } | null)?.status ?? -1);
}

/** An attendance change on a day an approved run locked: the server's `error`, else the lock text with the run number. */
export function periodLockText(error: unknown): string | null {
  const body = bodyOf(error);
  if (statusOf(error) !== 409 && body?.['code'] !== 'PERIOD_CLOSED') return null;
  const given = first(body?.['error']);
  if (given) return given;
  const run = body?.['run_number'];
  return 'الفترة مقفلة بمسير رواتب معتمد' + (run ? ` (${String(run)})` : '') + ' — لا يمكن تعديل الحضور';
}

export const ATTENDANCE_TEXTS = {
  check_in: {
    policy: 'سياسة المحل مضبوطة «متصل فقط» لتسجيل الحضور',
    done: 'تم تسجيل الحضور بنجاح',
    queued: 'تم تسجيل الحضور محلياً بانتظار المزامنة',
    failed: 'تعذر تسجيل الحضور',
  },
  check_out: {
    policy: 'سياسة المحل مضبوطة «متصل فقط» لتسجيل الانصراف',
    done: 'تم تسجيل الانصراف وحساب الساعات بنجاح',
    queued: 'تم تسجيل الانصراف محلياً بانتظار المزامنة',
    failed: 'تعذر تسجيل الانصراف',
  },
} as const;

export const HR_TEXTS = {
  dashboardFailed: 'تعذر تحميل بيانات لوحة الموارد البشرية',
  directoryFailed: 'تعذر تحميل قائمة الموظفين',
  noContract: 'لا يوجد عقد مالي سارٍ حالياً!',
  formLoadFailed: 'تعذر تحميل بيانات الموظف',
  nameRequired: 'الرجاء إدخال اسم الموظف',
  rateRequired: 'الرجاء تحديد الراتب الأساسي أكبر من 0',
  created: (name: string) => `تم تسجيل الموظف "${name}" وعقده بنجاح`,
  createFailed: 'فشل تسجيل الموظف',
  updated: (name: string) => `تم تحديث بيانات وعقد "${name}" بنجاح`,
  updatedWithoutContract: 'تم تحديث بيانات الموظف',
  updateFailed: 'فشل حفظ التعديلات',
  fileFailed: 'تعذّر تحميل ملف الموظف',
  terminateTitle: 'إنهاء العقد',
  terminateMessage: 'آخر يومٍ يسري فيه العقد (YYYY-MM-DD). الرواتب بعده لا تُحسب عليه.',
  terminated: 'أُنهي العقد',
  terminateFailed: 'تعذّر إنهاء العقد',
  boardFailed: 'تعذر تحميل لوحة الحضور',
  markAsk: (count: number, date: string) => `تسجيل ${count} موظفاً حاضرين بتاريخ ${date}؟`,
  marked: (count: number) => `سُجّل ${count} حضوراً`,
  markFailed: 'تعذّر التسجيل الجماعي',
  autoOn: 'سيُسجَّل الغياب آلياً آخر كل يوم عمل لمن لم يُسجَّل له حضور ولا إجازة',
  autoOff: 'أُطفئ الغياب الآلي',
  saveFailed: 'تعذّر الحفظ',
  daySaved: 'تم حفظ سجل الحضور بنجاح',
  dayFailed: 'حدث خطأ أثناء حفظ السجل',
  holidayAddFailed: 'تعذّرت الإضافة',
  holidayDeleteFailed: 'تعذّر الحذف',
  logFailed: 'تعذر تحميل السجل',
  chooseEmployee: 'الرجاء اختيار الموظف',
  manualSaved: 'تم تسجيل وتثبيت حضور الموظف بنجاح',
  manualFailed: 'فشل تسجيل حركة الحضور',
  advancesFailed: 'تعذر تحميل السلف',
  approved: 'تم اعتماد السلفة بنجاح',
  approveFailed: 'تعذر اعتماد السلفة',
  rejected: 'تم رفض السلفة وإلغاء أقساطها',
  rejectFailed: 'حدث خطأ',
  paid: 'تم تسجيل صرف السلفة وخصمها من الصندوق بنجاح',
  payFailed: 'تعذر صرف السلفة',
  amountAboveZero: 'اكتب المبلغ رقماً أكبر من صفر',
  repaid: 'سُجّل السداد ودخل المبلغ الصندوق',
  waived: 'سُجّل الإعفاء',
  settleFailed: 'تعذّر التسجيل',
  advanceLoadFailed: 'تعذر تحميل بيانات السلفة',
  advanceEmployee: 'الرجاء اختيار الموظف المستفيد',
  advanceAmount: 'الرجاء إدخال مبلغ سلفة صحيح',
  advanceCount: 'عدد الأقساط يجب أن يكون 1 على الأقل',
  advanceEdited: 'تم حفظ تعديلات السلفة بنجاح',
  advancePaid: (amount: string) => `صُرفت السلفة ${amount} وجُدولت أقساطها`,
  advanceRequested: (amount: string) => `سُجّل طلب السلفة ${amount} — ينتظر الاعتماد`,
  advanceEditFailed: 'فشل تعديل السلفة',
  advanceCreateFailed: 'فشل تسجيل السلفة',
};
