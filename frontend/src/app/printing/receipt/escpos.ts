/**
 * Our ESC/POS encoder for raster receipts. The receipt is drawn by the
 * browser (so Arabic is shaped and laid out there) and sent as one bitmap:
 * never as text, never through a printer code page.
 */

export const ESC_INIT: readonly number[] = [27, 64];
/** Pulse on drawer pin 2: 25 x 2 ms on, 250 x 2 ms off. */
export const DRAWER_PULSE: readonly number[] = [27, 112, 0, 25, 250];
export const FEED_FOUR_LINES: readonly number[] = [27, 100, 4];
export const FEED_AND_CUT: readonly number[] = [29, 86, 65, 16];
const RASTER_HEADER: readonly number[] = [29, 118, 48, 0];

/**
 * The most rows many printers accept in one raster command; a taller
 * receipt goes as consecutive commands of at most this many rows.
 */
export const MAX_RASTER_ROWS = 2303;

/** Pixels of a drawn receipt, four bytes (RGBA) each, as a canvas gives them. */
export interface ReceiptPixels {
  readonly width: number;
  readonly height: number;
  readonly data: ArrayLike<number>;
}

/** A one-bit image: rows of `bytesPerRow` bytes, the most significant bit leftmost, 1 = black. */
export interface MonoRaster {
  readonly bytesPerRow: number;
  readonly rows: number;
  readonly bits: Uint8Array;
}

/** Whether a pixel prints black. */
export function isDark(r: number, g: number, b: number): boolean {
  return 0.299 * r + 0.587 * g + 0.114 * b < 160;
}

export function toMonoRaster(pixels: ReceiptPixels): MonoRaster {
  const bytesPerRow = Math.ceil(pixels.width / 8);
  const bits = new Uint8Array(bytesPerRow * pixels.height);
  const d = pixels.data;
  for (let y = 0; y < pixels.height; y++) {
    for (let x = 0; x < pixels.width; x++) {
      const i = (y * pixels.width + x) * 4;
      if (isDark(d[i], d[i + 1], d[i + 2])) bits[y * bytesPerRow + (x >> 3)] |= 0x80 >> (x & 7);
    }
  }
  return { bytesPerRow, rows: pixels.height, bits };
}

function pushWord(out: number[], value: number): void {
  out.push(value & 0xff, (value >> 8) & 0xff);
}

/**
 * The whole byte stream of one receipt: initialise, the drawer pulse when
 * asked, the raster (one command per block of at most MAX_RASTER_ROWS
 * rows), feed and cut.
 */
export function buildEscPosStream(raster: MonoRaster, options: { drawer: boolean }): Uint8Array {
  const head: number[] = [...ESC_INIT];
  if (options.drawer) head.push(...DRAWER_PULSE);
  const blocks = Math.max(1, Math.ceil(raster.rows / MAX_RASTER_ROWS));
  const size = head.length + blocks * 8 + raster.bits.length + FEED_FOUR_LINES.length + FEED_AND_CUT.length;
  const out = new Uint8Array(size);
  out.set(head, 0);
  let at = head.length;
  for (let block = 0; block < blocks; block++) {
    const first = block * MAX_RASTER_ROWS;
    const rows = Math.min(MAX_RASTER_ROWS, raster.rows - first);
    const command: number[] = [...RASTER_HEADER];
    pushWord(command, raster.bytesPerRow);
    pushWord(command, rows);
    out.set(command, at);
    at += command.length;
    out.set(raster.bits.subarray(first * raster.bytesPerRow, (first + rows) * raster.bytesPerRow), at);
    at += rows * raster.bytesPerRow;
  }
  out.set(FEED_FOUR_LINES, at);
  out.set(FEED_AND_CUT, at + FEED_FOUR_LINES.length);
  return out;
}

/** The drawer command alone. */
export function drawerPulseBytes(): Uint8Array {
  return Uint8Array.from(DRAWER_PULSE);
}
