/**
 * SHA-256, HMAC-SHA256 and PBKDF2-HMAC-SHA256 for the page. Key derivations go
 * to the native half on the desktop (when it is registered and both inputs are
 * texts), else to the browser's Web Crypto, else to the script below.
 */
import type { Pbkdf2Fn } from '../native/pbkdf2-adapter';

export type BytesLike = string | Uint8Array;

export const CryptoMessages = {
  badIterations: 'عدد تكرارات PBKDF2 يجب أن يكون عدداً صحيحاً موجباً.',
  badLength: 'طول المفتاح المشتق يجب أن يكون عدداً صحيحاً موجباً.',
  hexOddLength: 'نص Hex غير صالح (الطول فردي).',
  hexInvalid: 'نص Hex غير صالح.',
} as const;

const encoder = new TextEncoder();

export function toBytes(value: BytesLike): Uint8Array {
  return typeof value === 'string' ? encoder.encode(value) : value;
}

// ---- SHA-256 ----

const K = new Uint32Array([
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
  0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
  0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
  0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
  0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
  0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
  0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
  0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
]);
const INITIAL_STATE = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];

const schedule = new Uint32Array(64);

function compress(state: Uint32Array, block: Uint8Array, offset: number): void {
  const w = schedule;
  for (let i = 0; i < 16; i++) {
    const j = offset + i * 4;
    w[i] = (block[j] << 24) | (block[j + 1] << 16) | (block[j + 2] << 8) | block[j + 3];
  }
  for (let i = 16; i < 64; i++) {
    const a = w[i - 15], b = w[i - 2];
    const s0 = ((a >>> 7) | (a << 25)) ^ ((a >>> 18) | (a << 14)) ^ (a >>> 3);
    const s1 = ((b >>> 17) | (b << 15)) ^ ((b >>> 19) | (b << 13)) ^ (b >>> 10);
    w[i] = (w[i - 16] + s0 + w[i - 7] + s1) | 0;
  }
  let a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5], g = state[6], h = state[7];
  for (let i = 0; i < 64; i++) {
    const S1 = ((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7));
    const t1 = (h + S1 + ((e & f) ^ (~e & g)) + K[i] + w[i]) | 0;
    const S0 = ((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10));
    const t2 = (S0 + ((a & b) ^ (a & c) ^ (b & c))) | 0;
    h = g; g = f; f = e; e = (d + t1) | 0; d = c; c = b; b = a; a = (t1 + t2) | 0;
  }
  state[0] += a; state[1] += b; state[2] += c; state[3] += d;
  state[4] += e; state[5] += f; state[6] += g; state[7] += h;
}

/** Finishes a digest: `done` bytes (a multiple of 64) are already in `state`. */
function finish(initial: ArrayLike<number>, done: number, data: Uint8Array): Uint8Array {
  const state = Uint32Array.from(initial);
  const whole = data.length - (data.length % 64);
  for (let off = 0; off < whole; off += 64) compress(state, data, off);
  const rest = data.length - whole;
  const tail = new Uint8Array(rest < 56 ? 64 : 128);
  tail.set(data.subarray(whole));
  tail[rest] = 0x80;
  const bits = (done + data.length) * 8;
  const view = new DataView(tail.buffer);
  view.setUint32(tail.length - 8, Math.floor(bits / 0x100000000));
  view.setUint32(tail.length - 4, bits >>> 0);
  for (let off = 0; off < tail.length; off += 64) compress(state, tail, off);
  const out = new Uint8Array(32);
  const outView = new DataView(out.buffer);
  for (let i = 0; i < 8; i++) outView.setUint32(i * 4, state[i]);
  return out;
}

export function sha256(data: BytesLike): Uint8Array {
  return finish(INITIAL_STATE, 0, toBytes(data));
}

// ---- HMAC-SHA256 ----

interface HmacKeyState {
  inner: Uint32Array;
  outer: Uint32Array;
}

function hmacKeyState(key: Uint8Array): HmacKeyState {
  const block = new Uint8Array(64);
  block.set(key.length > 64 ? sha256(key) : key);
  const pad = (byte: number) => {
    const padded = block.map((b) => b ^ byte);
    const state = Uint32Array.from(INITIAL_STATE);
    compress(state, padded, 0);
    return state;
  };
  return { inner: pad(0x36), outer: pad(0x5c) };
}

function hmacWith(keyState: HmacKeyState, message: Uint8Array): Uint8Array {
  return finish(keyState.outer, 64, finish(keyState.inner, 64, message));
}

export function hmacSha256(key: BytesLike, message: BytesLike): Uint8Array {
  return hmacWith(hmacKeyState(toBytes(key)), toBytes(message));
}

// ---- PBKDF2 ----

function checkCounts(iterations: number, dkLen: number): void {
  if (!Number.isInteger(iterations) || iterations <= 0) throw new Error(CryptoMessages.badIterations);
  if (!Number.isInteger(dkLen) || dkLen <= 0) throw new Error(CryptoMessages.badLength);
}

/** The script's own PBKDF2-HMAC-SHA256: no native call, no browser cryptography. */
export function pbkdf2Sha256Pure(password: BytesLike, salt: BytesLike, iterations = 100000, dkLen = 32): Uint8Array {
  checkCounts(iterations, dkLen);
  const keyState = hmacKeyState(toBytes(password));
  const saltBytes = toBytes(salt);
  const work = new Uint8Array(saltBytes.length + 4);
  work.set(saltBytes);
  const out = new Uint8Array(dkLen);
  const blocks = Math.ceil(dkLen / 32);
  for (let i = 1; i <= blocks; i++) {
    new DataView(work.buffer).setUint32(saltBytes.length, i);
    let u = hmacWith(keyState, work);
    const t = u.slice();
    for (let j = 2; j <= iterations; j++) {
      u = hmacWith(keyState, u);
      for (let k = 0; k < 32; k++) t[k] ^= u[k];
    }
    const offset = 32 * (i - 1);
    out.set(t.subarray(0, Math.min(32, dkLen - offset)), offset);
  }
  return out;
}

let nativePbkdf2: Pbkdf2Fn | null = null;

/** Lets key derivations with text inputs run in the native half. */
export function registerNativePbkdf2(fn: Pbkdf2Fn | null): void {
  nativePbkdf2 = fn;
}

export function isNativePbkdf2Registered(): boolean {
  return nativePbkdf2 !== null;
}

export function isSubtleCryptoAvailable(): boolean {
  return typeof globalThis.crypto?.subtle?.importKey === 'function' && globalThis.isSecureContext !== false;
}

/** A native answer of exactly `dkLen` bytes, or null to derive here instead. */
function acceptNative(answer: unknown, dkLen: number, lowerCase: boolean): Uint8Array | null {
  if (answer instanceof Uint8Array) return answer.length === dkLen ? answer : null;
  if (Array.isArray(answer)) {
    return answer.length === dkLen && answer.every((b) => Number.isInteger(b) && b >= 0 && b < 256) ? Uint8Array.from(answer) : null;
  }
  if (typeof answer !== 'string') return null;
  let text = answer.trim();
  if (lowerCase) text = text.toLowerCase();
  if (text.length !== dkLen * 2 || !/^[0-9a-fA-F]*$/.test(text)) return null;
  return hexToBytes(text);
}

async function tryNative(password: BytesLike, salt: BytesLike, iterations: number, dkLen: number, hexCall: boolean): Promise<Uint8Array | null> {
  if (!nativePbkdf2 || (!hexCall && (typeof password !== 'string' || typeof salt !== 'string'))) return null;
  try {
    return acceptNative(await nativePbkdf2(password as string, salt as string, iterations, dkLen), dkLen, hexCall);
  } catch {
    return null;
  }
}

async function deriveHere(password: BytesLike, salt: BytesLike, iterations: number, dkLen: number): Promise<Uint8Array> {
  if (!isSubtleCryptoAvailable()) return pbkdf2Sha256Pure(password, salt, iterations, dkLen);
  const subtle = globalThis.crypto.subtle;
  const key = await subtle.importKey('raw', toBytes(password) as BufferSource, 'PBKDF2', false, ['deriveBits']);
  const bits = await subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: toBytes(salt) as BufferSource, iterations }, key, dkLen * 8);
  return new Uint8Array(bits);
}

export async function pbkdf2Sha256(password: BytesLike, salt: BytesLike, iterations = 100000, dkLen = 32): Promise<Uint8Array> {
  checkCounts(iterations, dkLen);
  return (await tryNative(password, salt, iterations, dkLen, false)) ?? deriveHere(password, salt, iterations, dkLen);
}

export async function pbkdf2Sha256Hex(password: BytesLike, salt: BytesLike, iterations = 100000, dkLen = 32): Promise<string> {
  checkCounts(iterations, dkLen);
  return bytesToHex((await tryNative(password, salt, iterations, dkLen, true)) ?? await deriveHere(password, salt, iterations, dkLen));
}

// ---- bytes ----

export function bytesToHex(bytes: Uint8Array): string {
  let out = '';
  for (const b of bytes) out += b.toString(16).padStart(2, '0');
  return out;
}

export function hexToBytes(hex: string): Uint8Array {
  const text = hex.trim();
  if (text.length % 2 !== 0) throw new Error(CryptoMessages.hexOddLength);
  const out = new Uint8Array(text.length / 2);
  for (let i = 0; i < out.length; i++) {
    const pair = text.slice(i * 2, i * 2 + 2);
    if (!/^[0-9a-fA-F]{2}$/.test(pair)) throw new Error(CryptoMessages.hexInvalid);
    out[i] = parseInt(pair, 16);
  }
  return out;
}

/** Equal bytes, compared without an early exit. */
export function constantTimeEqual(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a[i] ^ b[i];
  return diff === 0;
}

/** Bytes from the platform's secure random generator. */
export function randomBytes(n: number): Uint8Array {
  const out = new Uint8Array(n);
  globalThis.crypto.getRandomValues(out);
  return out;
}
