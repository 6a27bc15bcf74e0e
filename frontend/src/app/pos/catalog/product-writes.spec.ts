import { HttpErrorResponse } from '@angular/common/http';
import { describe, expect, it } from 'vitest';
import { OfflineWriteError } from '../../offline/queue/write-errors';
import { refusalText } from './product-writes';

describe('why a product write was refused', () => {
  const http = (error: unknown) => new HttpErrorResponse({ status: 400, error });
  it.each([
    ['a field message', http({ barcode: ['الباركود مستخدم للصنف شاي أخضر'] }), 'الباركود مستخدم للصنف شاي أخضر'],
    ['detail before the fields', http({ product_name: ['مطلوب'], detail: 'لا تملك الصلاحية' }), 'لا تملك الصلاحية'],
    ['error before the fields', http({ sale_price: ['غير صالح'], error: 'الصنف موجود' }), 'الصنف موجود'],
    ['the write path\'s own refusal', new OfflineWriteError(403, 'permission', 'ليس لديك صلاحية إضافة صنف'), 'ليس لديك صلاحية إضافة صنف'],
    ['a body without text', http({ ok: false }), null],
    ['no body', http(null), null],
  ])('%s', (_n, error, expected) => {
    expect(refusalText(error)).toBe(expected);
  });
});
