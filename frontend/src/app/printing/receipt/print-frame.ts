/** How long the hidden frame waits for fonts and images, and stays after printing. */
export const FRAME_SETTLE_MS = 1500;

function settled(frameDoc: Document, win: Window): Promise<unknown> {
  const fonts = (frameDoc as Document & { fonts?: FontFaceSet }).fonts?.ready ?? Promise.resolve();
  const images = Array.from(frameDoc.images ?? []).map((img) => img.decode().catch(() => undefined));
  const timeout = new Promise((resolve) => win.setTimeout(resolve, FRAME_SETTLE_MS));
  return Promise.race([Promise.all([fonts, ...images]), timeout]);
}

/**
 * Opens the print dialog on a frame's page, then gives the focus back to
 * what held it before: a hidden frame left with the focus takes the next
 * keys, a scanner's code among them.
 */
export function printFrame(doc: Document, frame: HTMLIFrameElement): void {
  const before = doc.activeElement;
  const win = frame.contentWindow;
  if (!win) return;
  try {
    win.focus();
    win.print();
  } finally {
    if (doc.activeElement === frame) {
      if (before instanceof HTMLElement && before !== frame && before.isConnected) before.focus({ preventScroll: true });
      if (doc.activeElement === frame) frame.blur();
    }
  }
}

/**
 * Writes a page into a zero-size frame and opens the print dialog on it once
 * its fonts and images are ready (or after FRAME_SETTLE_MS); the frame is
 * removed FRAME_SETTLE_MS later. Answers whether the dialog was asked for.
 */
export async function printInIframe(doc: Document, html: string): Promise<boolean> {
  const host = doc.defaultView;
  if (!host || !doc.body) return false;
  const frame = doc.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;';
  doc.body.appendChild(frame);
  const win = frame.contentWindow;
  const frameDoc = frame.contentDocument;
  if (!win || !frameDoc) {
    frame.remove();
    return false;
  }
  try {
    frameDoc.open();
    frameDoc.write(html);
    frameDoc.close();
    await settled(frameDoc, host);
    printFrame(doc, frame);
    return true;
  } catch (error) {
    console.error('تعذّرت الطباعة', error);
    return false;
  } finally {
    host.setTimeout(() => frame.remove(), FRAME_SETTLE_MS);
  }
}
