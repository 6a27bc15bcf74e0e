import type { QRCodeToDataURLOptions } from 'qrcode';

type Encode = (text: string, options: QRCodeToDataURLOptions) => Promise<string>;

/**
 * A QR code of the text as an image data address. The encoder loads on
 * first use; it is a CommonJS module, so once bundled its functions may sit
 * on the default export rather than on the module itself.
 */
export async function qrDataUrl(text: string, options: QRCodeToDataURLOptions = {}): Promise<string> {
  const mod = (await import('qrcode')) as unknown as { toDataURL?: Encode; default?: { toDataURL?: Encode } };
  const encode = mod.toDataURL ?? mod.default?.toDataURL;
  if (!encode) throw new Error('the QR encoder did not load');
  return encode(text, options);
}
