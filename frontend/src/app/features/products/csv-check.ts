export const CSV_COLUMNS = ['اسم الصنف', 'الباركود', 'كود الميزان', 'القسم', 'نوع الصنف', 'الوحدة', 'سعر الشراء', 'سعر البيع', 'تتبع المخزون', 'حد التنبيه', 'ملاحظات'];
export const IMPORT_FAILED = 'فشل استيراد الملف. تأكد من صحة التنسيق والترميز UTF-8.';

/**
 * What stops a file before it is sent: not UTF-8 (a spreadsheet saved in a
 * Windows code page), or a header without the template's columns in order.
 */
export function csvProblem(bytes: Uint8Array): string | null {
  let text: string;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return `${IMPORT_FAILED} الملف ليس بترميز UTF-8.`;
  }
  const header = (text.replace(/^\uFEFF/, '').split(/\r?\n/)[0] ?? '').split(',').map((c) => c.trim().replace(/^"|"$/g, ''));
  const missing = CSV_COLUMNS.filter((c, i) => header[i] !== c);
  if (missing.length) return `${IMPORT_FAILED} الأعمدة الناقصة أو في غير مكانها: ${missing.join('، ')}`;
  return null;
}
