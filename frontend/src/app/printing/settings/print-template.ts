import { ReceiptRecord } from '../receipt/receipt-record';

export const ACCENT_PRESETS = ['#0F172A', '#0F766E', '#1D4ED8', '#7C3AED', '#B91C1C', '#A16207'] as const;
export const DEFAULT_ACCENT = '#0F172A';
export const DEFAULT_FOOTER_NOTE = 'شكراً لتعاملكم معنا';
export const DEFAULT_STAMP_TEXT = 'نسخة معتمدة';

/** The shop template as the screen edits it. */
export interface PrintTemplateForm {
  phone: string;
  address: string;
  print_footer_note: string;
  print_show_qr: boolean;
  print_show_certified_label: boolean;
  print_certified_label_text: string;
  print_accent_color: string;
  receipt_show_logo: boolean;
}

export function isAccentColor(value: string): boolean {
  return /^#[0-9A-Fa-f]{6}$/.test(value.trim());
}

/** The colour a document prints with: a valid value upper-cased, anything else the default. */
export function accentColor(value: unknown): string {
  return typeof value === 'string' && isAccentColor(value) ? value.trim().toUpperCase() : DEFAULT_ACCENT;
}

function text(value: unknown, fallback = ''): string {
  return typeof value === 'string' ? value : fallback;
}

export function templateForm(template: Record<string, unknown>): PrintTemplateForm {
  return {
    phone: text(template['phone']),
    address: text(template['address']),
    print_footer_note: text(template['print_footer_note'], DEFAULT_FOOTER_NOTE),
    print_show_qr: template['print_show_qr'] !== false,
    print_show_certified_label: template['print_show_certified_label'] === true,
    print_certified_label_text: text(template['print_certified_label_text'], DEFAULT_STAMP_TEXT),
    print_accent_color: accentColor(template['print_accent_color']),
    receipt_show_logo: template['receipt_show_logo'] !== false,
  };
}

/** What is sent: trimmed texts, an empty stamp text as the default one, the colour upper-cased. */
export function templatePayload(form: PrintTemplateForm): PrintTemplateForm {
  return {
    ...form,
    phone: form.phone.trim(),
    address: form.address.trim(),
    print_footer_note: form.print_footer_note.trim(),
    print_certified_label_text: form.print_certified_label_text.trim() || DEFAULT_STAMP_TEXT,
    print_accent_color: form.print_accent_color.trim().toUpperCase(),
  };
}

/** The sample the previews and the test prints show. */
export function sampleReceipt(now: string): ReceiptRecord {
  return {
    invoiceNumber: 'TEST-001', date: now, cashierName: 'الكاشير', clientName: 'زبون نقدي',
    items: [
      { name: 'قهوة عربية', quantity: 2, price: '25.00', total: '50.00' },
      { name: 'كعك بالسمسم', quantity: 3, price: '10.00', total: '30.00' },
      { name: 'عصير برتقال طبيعي', quantity: 4, price: '15.00', total: '60.00' },
    ],
    subtotal: '140.00', discount: '5.00', rounding: '0', total: '135.00', paidAmount: '150.00', changeAmount: '15',
    paymentType: 'cash', paymentsBreakdown: [{ method: 'cash', amount: '135.00' }], decimals: 2,
  };
}

/** The sample supplier payment voucher the settings screen prints. */
export const SAMPLE_VOUCHER: Readonly<Record<string, unknown>> = {
  type: 'payment', party: 'supplier', serial: 'PAY-0001', partyName: 'اسم المستفيد', amount: '1250.00', method: 'cash',
  balanceBefore: '3000.00', balanceAfter: '1750.00',
};
