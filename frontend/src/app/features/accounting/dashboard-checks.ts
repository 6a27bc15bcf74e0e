type Row = Record<string, unknown>;

export interface LedgerCheck {
  id: string;
  title: string;
  pass: boolean;
  message: string;
}

const obj = (v: unknown): Row => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Row) : {});
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const str = (v: unknown): string => (v === null || v === undefined ? '' : String(v));

/** The verdict's severity: the answer's, else ok for a clean status, else danger. */
export function severityOf(audit: Row): 'ok' | 'warning' | 'danger' {
  const s = obj(obj(audit['plain'])['verdict'])['severity'];
  if (s === 'ok' || s === 'warning' || s === 'danger') return s;
  return audit['status'] === 'clean' ? 'ok' : 'danger';
}

/** The dashboard's five checks of the server's audit; `money` writes an amount in the shop's format. */
export function ledgerChecks(audit: Row, money: (v: unknown) => string): LedgerCheck[] {
  const tb = obj(audit['trial_balance']);
  const balanced = tb['balanced'] === true;
  const heads = tb['heads_match_lines'] !== false;
  const drifts = list(audit['party_drifts']).length;
  const controls = list(audit['control_mismatches']).length;
  const cash = obj(audit['unsourced_cash']);
  const unposted = list(audit['unposted_documents']).length;
  return [
    { id: 'balance', title: 'توازن القيد المزدوج', pass: balanced && heads,
      message: balanced && heads ? `المدين ${money(tb['total_debit'])} = الدائن ${money(tb['total_credit'])}` : balanced ? 'رؤوس القيود لا تطابق مجموع سطورها.' : `فارق التوازن: ${money(tb['difference'])}` },
    { id: 'parties', title: 'مطابقة أرصدة الزبائن والموردين والصناديق', pass: drifts === 0,
      message: drifts === 0 ? 'جميع الأرصدة المخزَّنة تطابق سجل دفتر الأستاذ.' : `وُجد ${drifts} حساباً برصيد مختلف بين الكشف والدفتر.` },
    { id: 'controls', title: 'الحسابات الرقابية', pass: controls === 0,
      message: controls === 0 ? 'رصيد كل حساب رقابي يساوي مجموع أطرافه الفرعية.' : `وُجد ${controls} حساباً رقابياً به سطور يتيمة أو فرق.` },
    { id: 'cash', title: 'النقد غير المثبت (1103)', pass: cash['clear'] !== false,
      message: cash['clear'] !== false ? `الرصيد المعلّق ${money(0)} — كل تغذية صندوق مثبتة المصدر.` : `رصيد معلّق ${money(cash['balance'])} (${str(cash['pending_claims'] ?? 0)} إيداعات بانتظار المراجعة).` },
    { id: 'unposted', title: 'المستندات غير المرحلة', pass: unposted === 0,
      message: unposted === 0 ? 'كافة المستندات النشطة مرحّلة إلى الدفتر المحاسبي.' : `${unposted} مستنداً لم يصل إلى السجل المحاسبي بعد.` },
  ];
}
