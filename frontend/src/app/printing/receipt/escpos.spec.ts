import { describe, expect, it } from 'vitest';
import { DRAWER_PULSE, MAX_RASTER_ROWS, buildEscPosStream, drawerPulseBytes, isDark, toMonoRaster } from './escpos';

/** An RGBA image with one grey level per pixel, from rows of levels. */
function pixels(rows: number[][]) {
  const height = rows.length;
  const width = rows[0].length;
  const data = new Uint8ClampedArray(width * height * 4);
  rows.flat().forEach((level, i) => data.set([level, level, level, 255], i * 4));
  return { width, height, data };
}

function blank(width: number, height: number) {
  return { bytesPerRow: width / 8, rows: height, bits: new Uint8Array((width / 8) * height) };
}

describe('luminance threshold', () => {
  it.each([
    [[0, 0, 0], true],
    [[255, 255, 255], false],
    [[159, 159, 159], true],
    [[160, 160, 160], false],
    // pure red and green weigh differently: 0.299 x 255 = 76 (dark), 0.587 x 255 = 150 (dark), yellow 226 (light)
    [[255, 0, 0], true],
    [[0, 255, 0], true],
    [[255, 255, 0], false],
    [[0, 0, 255], true],
  ])('%j is dark: %s', ([r, g, b], dark) => {
    expect(isDark(r, g, b)).toBe(dark);
  });
});

describe('mono raster', () => {
  it('packs eight pixels a byte, the leftmost in the high bit', () => {
    const row = [0, 255, 255, 255, 255, 255, 255, 0, 255, 0, 255, 255, 255, 255, 255, 255];
    const raster = toMonoRaster(pixels([row, row.map((v) => 255 - v)]));
    expect(raster.bytesPerRow).toBe(2);
    expect(Array.from(raster.bits)).toEqual([0b10000001, 0b01000000, 0b01111110, 0b10111111]);
  });

  it('gives 72 bytes a row at 576 pixels and 48 at 384', () => {
    expect(toMonoRaster({ width: 576, height: 1, data: new Uint8ClampedArray(576 * 4) }).bytesPerRow).toBe(72);
    expect(toMonoRaster({ width: 384, height: 1, data: new Uint8ClampedArray(384 * 4) }).bytesPerRow).toBe(48);
  });
});

describe('byte stream', () => {
  it('frames a cash receipt exactly: init, pulse, one raster command, feed, cut', () => {
    const raster = { bytesPerRow: 2, rows: 3, bits: Uint8Array.from([1, 2, 3, 4, 5, 6]) };
    expect(Array.from(buildEscPosStream(raster, { drawer: true }))).toEqual([
      27, 64, 27, 112, 0, 25, 250, 29, 118, 48, 0, 2, 0, 3, 0, 1, 2, 3, 4, 5, 6, 27, 100, 4, 29, 86, 65, 16,
    ]);
  });

  it('leaves the pulse out when asked and writes width and height low byte first', () => {
    const out = Array.from(buildEscPosStream(blank(576, 300), { drawer: false }));
    expect(out.slice(0, 10)).toEqual([27, 64, 29, 118, 48, 0, 72, 0, 44, 1]);
    expect(out.length).toBe(2 + 8 + 72 * 300 + 7);
    expect(out.slice(-7)).toEqual([27, 100, 4, 29, 86, 65, 16]);
  });

  it('keeps one raster command up to the block limit', () => {
    const out = buildEscPosStream(blank(576, MAX_RASTER_ROWS), { drawer: false });
    expect(Array.from(out.slice(2, 10))).toEqual([29, 118, 48, 0, 72, 0, 0xff, 0x08]);
    expect(out.length).toBe(2 + 8 + 72 * MAX_RASTER_ROWS + 7);
  });

  it('splits a taller raster into consecutive blocks in the same stream, rows in order', () => {
    const rows = MAX_RASTER_ROWS * 2 + 10;
    const raster = blank(16, rows);
    for (let r = 0; r < rows; r++) raster.bits.set([r & 0xff, r >> 8], r * 2);
    const out = buildEscPosStream(raster, { drawer: true });
    const first = 7;
    const second = first + 8 + 2 * MAX_RASTER_ROWS;
    const third = second + 8 + 2 * MAX_RASTER_ROWS;
    expect(Array.from(out.slice(0, 7))).toEqual([27, 64, ...DRAWER_PULSE]);
    expect(Array.from(out.slice(first, first + 8))).toEqual([29, 118, 48, 0, 2, 0, 0xff, 0x08]);
    expect(Array.from(out.slice(second, second + 8))).toEqual([29, 118, 48, 0, 2, 0, 0xff, 0x08]);
    expect(Array.from(out.slice(third, third + 8))).toEqual([29, 118, 48, 0, 2, 0, 10, 0]);
    // the first row of each block is the row that follows the last one of the block before
    expect(Array.from(out.slice(second + 8, second + 10))).toEqual([MAX_RASTER_ROWS & 0xff, MAX_RASTER_ROWS >> 8]);
    expect(Array.from(out.slice(third + 8, third + 10))).toEqual([(2 * MAX_RASTER_ROWS) & 0xff, (2 * MAX_RASTER_ROWS) >> 8]);
    expect(out.length).toBe(7 + 3 * 8 + 2 * rows + 7);
    expect(Array.from(out.slice(-7))).toEqual([27, 100, 4, 29, 86, 65, 16]);
  });

  it('opens the drawer with the pulse alone', () => {
    expect(Array.from(drawerPulseBytes())).toEqual([27, 112, 0, 25, 250]);
  });
});
