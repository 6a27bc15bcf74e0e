import { describe, expect, it } from 'vitest';
import { accentColor, isAccentColor, templateForm, templatePayload } from './print-template';

describe('print template', () => {
  it.each([
    ['#0f766e', true, '#0F766E'],
    ['#12345', false, '#0F172A'],
    ['red', false, '#0F172A'],
    ['#GGGGGG', false, '#0F172A'],
    ['0F766E', false, '#0F172A'],
    ['#1d4ed8 ', true, '#1D4ED8'],
  ])('colour %s: valid %s, prints %s', (value, valid, printed) => {
    expect(isAccentColor(value)).toBe(valid);
    expect(accentColor(value)).toBe(printed);
  });

  it('reads defaults and sends trimmed texts with the default stamp text', () => {
    const form = templateForm({ phone: 5, print_show_qr: false });
    expect(form).toEqual({
      phone: '', address: '', print_footer_note: 'شكراً لتعاملكم معنا', print_show_qr: false, print_show_certified_label: false,
      print_certified_label_text: 'نسخة معتمدة', print_accent_color: '#0F172A', receipt_show_logo: true,
    });
    expect(templatePayload({ ...form, phone: ' 0599 ', print_certified_label_text: '  ', print_accent_color: '#a16207' }))
      .toMatchObject({ phone: '0599', print_certified_label_text: 'نسخة معتمدة', print_accent_color: '#A16207' });
  });
});
