import { describe, expect, it } from 'vitest';
import { RecoveryMessages, recoveryFailureText } from './login-page';
import { passwordFieldErrors, resetTokenFromHash } from './reset-password-page';
import { cleanIdentifier, identifierFromHost } from './select-shop-page';

describe('shop identifier', () => {
  it.each([
    ['demo.kesto.app', 'demo'], ['m.demo.kesto.app', 'demo'], ['192.168.1.5:8000', ''], ['', ''],
    ['bad_label.example.com', ''], ['-x.example.com', ''],
  ])('from host %j', (host, id) => {
    expect(identifierFromHost(host)).toBe(id);
  });

  it('is lower-cased and loses its spaces while typed', () => {
    expect(cleanIdentifier(' My Shop ')).toBe('myshop');
  });
});

describe('password recovery failures', () => {
  it.each<[number, string | null, string]>([
    [503, null, RecoveryMessages.disabled],
    [503, 'موقوفة', 'موقوفة'],
    [429, 'x', RecoveryMessages.tooMany],
    [0, null, RecoveryMessages.unreachable],
    [504, 'x', RecoveryMessages.unreachable],
    [500, 'عطل', 'عطل'],
    [400, null, RecoveryMessages.failed],
  ])('%i', (status, detail, text) => {
    expect(recoveryFailureText(status, detail)).toBe(text);
  });
});

describe('password reset link', () => {
  it.each([['#abc%20def', 'abc def'], ['#  tok  ', 'tok'], ['', ''], ['#%E0%A4%A', '%E0%A4%A']])('token of %j', (hash, token) => {
    expect(resetTokenFromHash(hash)).toBe(token);
  });

  it('joins the server\'s messages for both fields', () => {
    expect(passwordFieldErrors({ password: ['قصيرة جداً', 'شائعة'], password_confirm: 'لا تطابق' })).toBe('قصيرة جداً شائعة لا تطابق');
    expect(passwordFieldErrors({ detail: 'x' })).toBeNull();
  });
});
