import { domToCanvas } from 'modern-screenshot';

/** CSS pixels are drawn at three device pixels each. */
const RASTER_SCALE = 3;
const JPEG_QUALITY = 0.92;

export interface ReceiptJpeg {
  jpeg: Uint8Array;
  width: number;
  height: number;
}

function loaded(frame: HTMLIFrameElement): Promise<void> {
  return new Promise((resolve) => {
    if (frame.contentDocument?.readyState === 'complete') resolve();
    else frame.addEventListener('load', () => resolve(), { once: true });
  });
}

async function imagesSettled(doc: Document): Promise<void> {
  await Promise.all([...doc.images].map((img) => (img.complete ? undefined
    : new Promise<void>((resolve) => {
      img.addEventListener('load', () => resolve(), { once: true });
      img.addEventListener('error', () => resolve(), { once: true });
    }))));
}

function toJpeg(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('encode'))), 'image/jpeg', JPEG_QUALITY));
}

/**
 * Draws receipt markup as a JPEG: the markup goes into an off-screen frame
 * 80 mm wide, which grows to its body's height once it has loaded with its
 * fonts and images; the body is rasterised on white. The frame is removed
 * whatever happens. Rejects with "تعذّر رسم الإيصال" when the picture
 * cannot be encoded.
 */
export async function receiptJpeg(doc: Document, html: string): Promise<ReceiptJpeg> {
  const frame = doc.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.style.cssText = 'position:fixed;left:-10000px;top:0;width:80mm;height:10px;border:0;visibility:visible;';
  doc.body.appendChild(frame);
  try {
    const inner = frame.contentDocument;
    if (!inner) throw new Error('تعذّر رسم الإيصال');
    const ready = loaded(frame);
    inner.open();
    inner.write(html);
    inner.close();
    await ready;
    await inner.fonts?.ready;
    await imagesSettled(inner);
    const body = inner.body;
    frame.style.height = `${body.scrollHeight + 16}px`;
    // The copy is drawn at the picture's origin: the margins that centre the body on paper would push it off the edge.
    const box = body.getBoundingClientRect();
    const canvas = await domToCanvas(body, {
      scale: RASTER_SCALE, backgroundColor: '#ffffff', width: Math.ceil(box.width), height: body.scrollHeight, style: { margin: '0' },
    });
    let blob: Blob;
    try {
      blob = await toJpeg(canvas);
    } catch {
      throw new Error('تعذّر رسم الإيصال');
    }
    return { jpeg: new Uint8Array(await blob.arrayBuffer()), width: canvas.width, height: canvas.height };
  } finally {
    frame.remove();
  }
}
