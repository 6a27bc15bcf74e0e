// A TrueType font of our own holding one glyph drawn from straight
// clockwise contours (y up, 1000 units per em), for signs that the
// application's fonts lack.
const UPEM = 1000;

const u16 = (v) => { const b = Buffer.alloc(2); b.writeUInt16BE(v & 0xffff); return b; };
const i16 = (v) => { const b = Buffer.alloc(2); b.writeInt16BE(v); return b; };
const u32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32BE(v >>> 0); return b; };
const cat = (...parts) => Buffer.concat(parts.flat());

/** @param {{ code: number, advance: number, contours: number[][][], family: string }} glyphSpec */
export function oneGlyphFont({ code: CODE, advance: ADVANCE, contours: CONTOURS, family }) {
  const points = CONTOURS.flat();
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  const [xMin, xMax, yMin, yMax] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];

  function glyph() {
    const ends = [];
    let n = -1;
    for (const c of CONTOURS) ends.push((n += c.length));
    let px = 0;
    let py = 0;
    const dx = [];
    const dy = [];
    for (const [x, y] of points) {
      dx.push(i16(x - px));
      dy.push(i16(y - py));
      [px, py] = [x, y];
    }
    const flags = Buffer.alloc(points.length, 0x01); // on curve, two-byte coordinates
    let g = cat(i16(CONTOURS.length), i16(xMin), i16(yMin), i16(xMax), i16(yMax), ends.map(u16), u16(0), flags, dx, dy);
    if (g.length % 2) g = cat(g, Buffer.alloc(1));
    return g;
  }

  const glyf = glyph();
  const loca = cat(u16(0), u16(0), u16(glyf.length / 2));
  const head = cat(u32(0x00010000), u32(0x00010000), u32(0), u32(0x5f0f3cf5), u16(0x000b), u16(UPEM), Buffer.alloc(16),
    i16(xMin), i16(yMin), i16(xMax), i16(yMax), u16(0), u16(8), i16(2), i16(0), i16(0));
  const hhea = cat(u32(0x00010000), i16(800), i16(-200), i16(0), u16(ADVANCE), i16(0), i16(ADVANCE - xMax), i16(xMax),
    i16(1), i16(0), i16(0), Buffer.alloc(8), i16(0), u16(2));
  const maxp = cat(u32(0x00010000), u16(2), u16(points.length), u16(CONTOURS.length), u16(0), u16(0), u16(2), Buffer.alloc(16));
  const os2 = cat(u16(4), i16(ADVANCE), u16(400), u16(5), u16(0), i16(650), i16(600), i16(0), i16(75), i16(650), i16(600), i16(0), i16(350),
    i16(50), i16(300), i16(0), Buffer.alloc(10), u32(0), u32(0), u32(0), u32(0), Buffer.from('KSTO'), u16(0x0040), u16(CODE), u16(CODE),
    i16(800), i16(-200), i16(0), u16(800), u16(200), u32(1), u32(0), i16(500), i16(700), u16(0), u16(0x20), u16(0));
  const hmtx = cat(u16(ADVANCE), i16(0), u16(ADVANCE), i16(xMin));
  const format4 = cat(u16(4), u16(32), u16(0), u16(4), u16(4), u16(1), u16(0), u16(CODE), u16(0xffff), u16(0), u16(CODE), u16(0xffff),
    i16(1 - CODE), i16(1), u16(0), u16(0));
  const cmap = cat(u16(0), u16(1), u16(3), u16(1), u32(12), format4);
  const names = [[1, family], [2, 'Regular'], [4, `${family} Regular`], [6, `${family}-Regular`]];
  const strings = names.map(([, s]) => Buffer.from(s, 'utf16le').swap16());
  let offset = 0;
  const records = names.map(([id], i) => {
    const r = cat(u16(3), u16(1), u16(0x409), u16(id), u16(strings[i].length), u16(offset));
    offset += strings[i].length;
    return r;
  });
  const name = cat(u16(0), u16(names.length), u16(6 + 12 * names.length), records, strings);
  const post = cat(u32(0x00030000), u32(0), i16(-100), i16(50), u32(0), u32(0), u32(0), u32(0), u32(0));

  const tables = { 'OS/2': os2, cmap, glyf, head, hhea, hmtx, loca, maxp, name, post };
  const tags = Object.keys(tables).sort();
  const pad = (b) => (b.length % 4 ? cat(b, Buffer.alloc(4 - (b.length % 4))) : b);
  function checksum(buf) {
    const b = pad(buf);
    let sum = 0;
    for (let i = 0; i < b.length; i += 4) sum = (sum + b.readUInt32BE(i)) >>> 0;
    return sum;
  }
  const count = tags.length;
  const pow = 2 ** Math.floor(Math.log2(count));
  let at = 12 + 16 * count;
  const dir = [];
  const body = [];
  for (const tag of tags) {
    const data = tables[tag];
    dir.push(cat(Buffer.from(tag.padEnd(4)), u32(checksum(data)), u32(at), u32(data.length)));
    body.push(pad(data));
    at += pad(data).length;
  }
  const font = cat(u32(0x00010000), u16(count), u16(pow * 16), u16(Math.log2(pow)), u16(count * 16 - pow * 16), dir, body);
  const headAt = 12 + 16 * count + tags.slice(0, tags.indexOf('head')).reduce((s, t) => s + pad(tables[t]).length, 0);
  font.writeUInt32BE((0xb1b0afba - checksum(font)) >>> 0, headAt + 8);
  return font;
}
