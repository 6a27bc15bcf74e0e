import { describe, expect, it } from 'vitest';
import { cleanPhone, formatPhone, isValidPhone, storedPhone, toInternational, whatsappDigits, whatsappUrl } from './phone';
import { nameText } from './user-text';

describe('telephone numbers', () => {
  it.each<[string, string, string, boolean]>([
    ['0599123456', 'PS', '+970599123456', true],
    ['599123456', 'PS', '+970599123456', true],
    ['٠٥٩٩ ١٢٣ ٤٥٦', 'PS', '+970599123456', true],
    ['\u200E0599-123-456\u200F', 'PS', '+970599123456', true],
    ['00962791234567', 'PS', '+962791234567', true],
    ['962791234567', 'PS', '+962791234567', true],
    ['0791234567', 'JO', '+962791234567', true],
    ['+970599123456', 'JO', '+970599123456', true],
    ['+9705991234567890', 'PS', '+9705991234567890', false],
    ['1234567890123456', 'PS', '1234567890123456', false],
    ['+12025550123', 'OTHER', '+12025550123', true],
    ['+11025550123', 'OTHER', '+11025550123', false],
    ['12025550123', 'OTHER', '12025550123', false],
    ['+447911123456', 'PS', '+447911123456', true],
    ['447911123456', 'PS', '447911123456', false],
    ['0591', 'PS', '+970591', false],
    ['05x9123456', 'PS', '+9705x9123456', false],
    ['', 'PS', '', true],
  ])('%j in %s is %s, valid %s', (input, country, intl, valid) => {
    expect(toInternational(input, country)).toBe(intl);
    expect(isValidPhone(input, country)).toBe(valid);
  });

  it('accepts a national number of a country with two dial codes that fits its other plan', () => {
    expect(toInternational('031234567', 'PS')).toBe('+97031234567');
    expect(isValidPhone('031234567', 'PS')).toBe(true);
  });

  it.each<[string, string]>([
    ['0599123456', '+970 599 123 456'],
    ['+96522345678', '+965 2234 5678'],
    ['+12025550123', '+1 202 555 0123'],
    ['abc', 'abc'],
  ])('%j shows as %j', (input, shown) => {
    expect(formatPhone(input, 'PS')).toBe(shown);
  });

  it('builds WhatsApp links with the digits or the share address', () => {
    expect(cleanPhone(' (059) 912.3456 ')).toBe('0599123456');
    expect(whatsappDigits('0599123456', 'PS')).toBe('970599123456');
    expect(whatsappDigits('12', 'PS')).toBe('');
    expect(whatsappUrl('0599123456', 'مرحباً & أهلاً', 'PS')).toBe('https://wa.me/970599123456?text=' + encodeURIComponent('مرحباً & أهلاً'));
    expect(whatsappUrl('', 'x', 'PS')).toBe('https://wa.me/?text=x');
  });
});

describe('what is saved of a typed phone and name', () => {
  it.each([
    ['٠٥٩٩12٣٤٥٦', '0599123456'],
    ['۰۵۹۹۱۲۳۴۵۶', '0599123456'],
    [' +٩٧٠ ٥٩٩ ١٢٣ ٤٥٦ ', '+970 599 123 456'],
    ['\u200F0599\u202E123456\u202C\uFEFF', '0599123456'],
    ['', ''],
  ])('the phone %j is saved as %j', (typed, saved) => {
    expect(storedPhone(typed)).toBe(saved);
  });

  it('keeps no direction override or embedding in a name, and nothing else is lost', () => {
    expect(nameText(' سامي \u202E0599123456\u202C \u202Dالمحل\u202C ')).toBe('سامي 0599123456 المحل');
    expect(nameText('\u202A\u202B\u2066\u2067\u2068\u2069أبو علي (2)\u200F')).toBe('أبو علي (2)\u200F');
    expect(nameText(null)).toBe('');
  });
});
