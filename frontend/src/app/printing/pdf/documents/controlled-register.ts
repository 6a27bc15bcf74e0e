import { DocDefinition } from '../pdf-engine';
import { a4Document, itemTable } from './a4-page';
import { DocRecord, DocumentContext, dateOnly, printedAt, quantity, text } from './document-context';

const cell = (value: string, extra: Record<string, unknown> = {}) => ({ text: value || '—', fontSize: 9, alignment: 'center', ...extra });

/** The register of controlled medicines dispensed on prescription, one row an entry. */
export function controlledRegister(ctx: DocumentContext, entries: DocRecord[]): DocDefinition {
  return a4Document(ctx, {
    title: 'سجل صرف الأدوية المراقبة',
    meta: [['عدد القيود', String(entries.length)], ['طُبع في', printedAt(ctx)]],
    body: [
      itemTable(ctx, ['auto', '*', '*', 'auto', '*', 'auto', 'auto', 'auto'],
        ['#', 'الدواء', 'المريض', 'رقم الهوية', 'الطبيب', 'رقم الوصفة', 'تاريخ الوصفة', 'الكمية'],
        entries.map((e, i) => [
          cell(String(i + 1)), cell(text(e, 'product_name'), { alignment: 'right' }), cell(text(e, 'patient_name'), { alignment: 'right' }),
          cell(text(e, 'patient_national_id')), cell([text(e, 'doctor_name'), text(e, 'doctor_license')].filter(Boolean).join(' — '), { alignment: 'right' }),
          cell(text(e, 'prescription_number')), cell(dateOnly(ctx, e['prescription_date'])), cell(quantity(e['quantity'])),
        ])),
    ],
  });
}
