import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  CryptoMessages, bytesToHex, constantTimeEqual, hexToBytes, hmacSha256, isNativePbkdf2Registered, pbkdf2Sha256,
  pbkdf2Sha256Hex, pbkdf2Sha256Pure, registerNativePbkdf2, sha256,
} from './crypto';

const hex = (s: string) => hexToBytes(s);
const repeat = (byte: number, n: number) => new Uint8Array(n).fill(byte);

describe('sha256', () => {
  it.each([
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
    ['abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq', '248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1'],
  ])('digests %j', (text, digest) => {
    expect(bytesToHex(sha256(text))).toBe(digest);
  });

  it('agrees with the platform digest around the one-or-two final block boundary', async () => {
    for (const n of [55, 56, 63, 64, 65, 119, 120, 1000]) {
      const data = Uint8Array.from({ length: n }, (_, i) => (i * 7 + 3) & 0xff);
      const platform = new Uint8Array(await crypto.subtle.digest('SHA-256', data));
      expect(bytesToHex(sha256(data)), `${n} bytes`).toBe(bytesToHex(platform));
    }
  });
});

describe('hmacSha256', () => {
  it.each([
    ['20-byte key', repeat(0x0b, 20), 'Hi There', 'b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7'],
    ['text key', 'Jefe', 'what do ya want for nothing?', '5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843'],
    ['131-byte key, hashed first', repeat(0xaa, 131), 'Test Using Larger Than Block-Size Key - Hash Key First',
      '60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54'],
  ])('%s', (_label, key, message, mac) => {
    expect(bytesToHex(hmacSha256(key, message))).toBe(mac);
  });
});

const PBKDF2_VECTORS: [string, string, number, number, string][] = [
  ['password', 'salt', 1, 32, '120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b'],
  ['password', 'salt', 2, 32, 'ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43'],
  ['password', 'salt', 4096, 32, 'c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a'],
  ['passwordPASSWORDpassword', 'saltSALTsaltSALTsaltSALTsaltSALTsalt', 4096, 40,
    '348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9'],
];

describe('PBKDF2-HMAC-SHA256', () => {
  afterEach(() => registerNativePbkdf2(null));

  it.each(PBKDF2_VECTORS)('%s / %s, %i iterations, %i bytes: the script and the browser agree with the vector', async (p, s, c, len, dk) => {
    expect(bytesToHex(pbkdf2Sha256Pure(p, s, c, len))).toBe(dk);
    expect(bytesToHex(await pbkdf2Sha256(p, s, c, len))).toBe(dk);
    expect(await pbkdf2Sha256Hex(p, s, c, len)).toBe(dk);
  });

  it('keeps one byte of the second block for 33 bytes, and hashes a password over 64 bytes first', () => {
    const two = pbkdf2Sha256Pure('pw', 'salt', 3, 64);
    expect(bytesToHex(pbkdf2Sha256Pure('pw', 'salt', 3, 33))).toBe(bytesToHex(two.subarray(0, 33)));
    const long = 'x'.repeat(65);
    expect(bytesToHex(pbkdf2Sha256Pure(long, 'salt', 2))).toBe(bytesToHex(pbkdf2Sha256Pure(sha256(long), 'salt', 2)));
  });

  it('takes texts as UTF-8: composed and decomposed forms give different keys', () => {
    expect(bytesToHex(pbkdf2Sha256Pure('\u00e9', 'salt', 1))).not.toBe(bytesToHex(pbkdf2Sha256Pure('e\u0301', 'salt', 1)));
  });

  it.each([
    [0, 0, CryptoMessages.badIterations],
    [1.5, 32, CryptoMessages.badIterations],
    [-1, 32, CryptoMessages.badIterations],
    [1, 0, CryptoMessages.badLength],
    [1, 2.5, CryptoMessages.badLength],
  ])('iterations %s and length %s are refused with the first bad one', async (c, len, message) => {
    const native = vi.fn();
    registerNativePbkdf2(native);
    expect(() => pbkdf2Sha256Pure('p', 's', c, len)).toThrow(message);
    await expect(pbkdf2Sha256('p', 's', c, len)).rejects.toThrow(message);
    await expect(pbkdf2Sha256Hex('p', 's', c, len)).rejects.toThrow(message);
    expect(native).not.toHaveBeenCalled();
  });

  const expected = PBKDF2_VECTORS[0][4];
  it.each<[string, unknown, string]>([
    ['its hex text', 'ab'.repeat(32), 'ab'.repeat(32)],
    ['its hex text, trimmed', `  ${'cd'.repeat(32)}\n`, 'cd'.repeat(32)],
    ['its bytes', Array.from(repeat(7, 32)), '07'.repeat(32)],
    ['a hex text one character short', 'a'.repeat(63), expected],
    ['a text that is not hex', 'zz'.repeat(32), expected],
    ['too few bytes', Array.from(repeat(7, 31)), expected],
    ['nothing', undefined, expected],
  ])('a native answer of %s', async (_label, answer, result) => {
    registerNativePbkdf2(async () => answer);
    expect(isNativePbkdf2Registered()).toBe(true);
    expect(bytesToHex(await pbkdf2Sha256('password', 'salt', 1))).toBe(result);
    expect(await pbkdf2Sha256Hex('password', 'salt', 1)).toBe(result);
  });

  it('derives here when the native call fails, and asks the native half for texts only, except for hex', async () => {
    registerNativePbkdf2(async () => { throw new Error('down'); });
    expect(bytesToHex(await pbkdf2Sha256('password', 'salt', 1))).toBe(expected);
    const native = vi.fn(async () => 'AB'.repeat(32));
    registerNativePbkdf2(native);
    const salt = new TextEncoder().encode('salt');
    expect(bytesToHex(await pbkdf2Sha256('password', salt, 1))).toBe(expected);
    expect(native).not.toHaveBeenCalled();
    expect(await pbkdf2Sha256Hex('password', 'salt', 1)).toBe('ab'.repeat(32));
    expect(native).toHaveBeenCalledWith('password', 'salt', 1, 32);
  });
});

describe('bytes', () => {
  it('writes and reads hex', () => {
    expect(bytesToHex(Uint8Array.of(0x00, 0xab, 0xff))).toBe('00abff');
    expect(bytesToHex(new Uint8Array())).toBe('');
    expect(Array.from(hex(' 00ABff '))).toEqual([0, 0xab, 0xff]);
    expect(() => hexToBytes('abc')).toThrow(CryptoMessages.hexOddLength);
    expect(() => hexToBytes('zz')).toThrow(CryptoMessages.hexInvalid);
    expect(() => hexToBytes('+1')).toThrow(CryptoMessages.hexInvalid);
  });

  it.each([
    [[1, 2, 3], [1, 2, 3], true],
    [[1, 2, 3], [1, 2, 4], false],
    [[1, 2, 3], [1, 2], false],
    [[], [], true],
  ])('constantTimeEqual(%j, %j) is %s', (a, b, same) => {
    expect(constantTimeEqual(Uint8Array.from(a), Uint8Array.from(b))).toBe(same);
  });
});
