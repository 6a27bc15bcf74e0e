/** The longest side an attached image is redrawn at, and its JPEG quality. */
export const ATTACHMENT_MAX_SIDE = 1400;
export const ATTACHMENT_QUALITY = 0.86;

/** The size an image is drawn at: its own, or scaled down so that its longest side is at most `max`. */
export function fittedSize(width: number, height: number, max = ATTACHMENT_MAX_SIDE): { width: number; height: number } {
  const longest = Math.max(width, height);
  if (longest <= max) return { width, height };
  const scale = max / longest;
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/**
 * An attachment image fetched and redrawn on white as a JPEG data address;
 * null when it cannot be fetched or decoded (the document then goes without it).
 */
export async function receiptImageAsJpegDataUrl(doc: Document, url: string, fetcher: typeof fetch = fetch): Promise<string | null> {
  try {
    const reply = await fetcher(url);
    if (!reply.ok) return null;
    const bitmap = await createImageBitmap(await reply.blob());
    const size = fittedSize(bitmap.width, bitmap.height);
    const canvas = doc.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const pen = canvas.getContext('2d');
    if (!pen) return null;
    pen.fillStyle = '#ffffff';
    pen.fillRect(0, 0, size.width, size.height);
    pen.drawImage(bitmap, 0, 0, size.width, size.height);
    bitmap.close?.();
    const data = canvas.toDataURL('image/jpeg', ATTACHMENT_QUALITY);
    return data.startsWith('data:image/jpeg') ? data : null;
  } catch {
    return null;
  }
}
