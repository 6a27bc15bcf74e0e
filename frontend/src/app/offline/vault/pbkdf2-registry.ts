import type { Pbkdf2Fn } from '../native/pbkdf2-adapter';

let nativePbkdf2: Pbkdf2Fn | null = null;

/** Lets the offline vault derive keys in the native half instead of Web Crypto. */
export function registerNativePbkdf2(fn: Pbkdf2Fn | null): void {
  nativePbkdf2 = fn;
}

export function hasNativePbkdf2(): boolean {
  return nativePbkdf2 !== null;
}

export function nativePbkdf2Fn(): Pbkdf2Fn | null {
  return nativePbkdf2;
}
