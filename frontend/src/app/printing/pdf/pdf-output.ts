/** Slices the PDF is turned into Base64 by, before it crosses to the native half. */
export const BASE64_SLICE = 8192;
/** How long object addresses and the print frame are kept. */
export const RELEASE_AFTER_MS = 60_000;
export const DEFAULT_PDF_NAME = 'كستو';

export function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += BASE64_SLICE) binary += String.fromCharCode(...bytes.subarray(i, i + BASE64_SLICE));
  return btoa(binary);
}

/** A download's file name: the given parts joined by "_", unsafe characters dropped, then the time as digits. */
export function pdfFileName(parts: readonly (string | null | undefined)[], now: Date = new Date()): string {
  const stamp = now.toISOString().slice(0, 19).replace(/\D/g, '');
  const base = parts.map((p) => (p ?? '').trim()).filter(Boolean).join('_').replace(/[\\/:*?"<>|]/g, '').replace(/\s+/g, '_');
  return `${base || DEFAULT_PDF_NAME}_${stamp}.pdf`;
}

export function isMobileAgent(userAgent: string): boolean {
  return /Android|iPhone|iPad|iPod|Mobile/.test(userAgent);
}
