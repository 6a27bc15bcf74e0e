import { describe, expect, it } from 'vitest';
import { errorTitleForStatus, failureText, noticeDetail } from './http-errors';

describe('request failure texts', () => {
  it.each([
    [400, 'بيانات غير مقبولة'], [403, 'لا تملك صلاحية لهذا الإجراء'], [404, 'العنصر المطلوب غير موجود'],
    [409, 'تعارض مع حالة قائمة'], [413, 'الملف أكبر من الحدّ المسموح'], [422, 'بيانات غير مقبولة'],
    [429, 'طلبات كثيرة في وقت قصير — أمهِل قليلاً'], [500, 'عطل في الخادم'], [502, 'الخادم لا يستجيب'],
    [503, 'الخدمة متوقّفة مؤقتاً'], [504, 'الخادم تأخّر في الردّ'], [418, 'تعذّر إتمام الطلب'],
  ])('title for %i', (status, title) => {
    expect(errorTitleForStatus(status)).toBe(title);
  });

  it.each<[string, unknown, string | null]>([
    ['detail first', { detail: 'الملف كبير', error: 'x' }, 'الملف كبير'],
    ['then error', { error: 'خطأ' }, 'خطأ'],
    ['then non-field errors as a list', { non_field_errors: ['أولاً', 'ثانياً'] }, 'أولاً'],
    ['then non-field errors as a text', { non_field_errors: 'نص' }, 'نص'],
    ['then the first field holding a list of texts', { count: 3, name: ['الاسم مطلوب'], phone: ['x'] }, 'الاسم مطلوب'],
    ['a field with mixed values is skipped', { a: [1, 'x'], b: ['ب'] }, 'ب'],
    ['nothing usable', { count: 3 }, null],
    ['an HTML error page is not shown', '<html>502</html>', null],
    ['null body', null, null],
  ])('notice detail: %s', (_n, body, detail) => {
    expect(noticeDetail(body)).toBe(detail);
  });

  it.each<[unknown, string]>([
    [{ detail: 'd', message: 'm' }, 'd'],
    [{ message: 'm', error: 'e' }, 'm'],
    [{ error: 'e' }, 'e'],
    [{ username: ['موجود مسبقاً'] }, 'موجود مسبقاً'],
    [{}, 'نص الشاشة'],
    ['plain', 'نص الشاشة'],
  ])('screen failure text of %j', (body, text) => {
    expect(failureText(body, 'نص الشاشة')).toBe(text);
  });
});
