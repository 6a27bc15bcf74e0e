import { buildEscPosStream, toMonoRaster } from './escpos';
import { opensDrawer } from './payment-labels';
import { ReceiptBranding, renderReceiptToCanvas } from './receipt-raster';
import { PaperWidth, ReceiptRecord } from './receipt-record';

/** The receipt's whole ESC/POS stream; null when no canvas could be drawn. */
export function buildEscPosReceiptBytes(doc: Document | null | undefined, receipt: ReceiptRecord, paper: PaperWidth, branding: ReceiptBranding): Uint8Array | null {
  const canvas = renderReceiptToCanvas(doc, receipt, paper, branding);
  const pen = canvas?.getContext('2d');
  if (!canvas || !pen) return null;
  const pixels = pen.getImageData(0, 0, canvas.width, canvas.height);
  return buildEscPosStream(toMonoRaster(pixels), { drawer: opensDrawer(receipt) });
}
