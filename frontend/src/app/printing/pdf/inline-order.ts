import { hasArabicLetter } from './arabic-text';

/** One laid-out piece of a line as the PDF generator keeps it. */
export interface LaidPiece {
  text: string;
  /** Position from the line's start. */
  x: number;
  /** Width with the trailing spaces. */
  width: number;
  /** Width of the trailing spaces. */
  trailingCut?: number;
  justifyShift?: number;
}

export interface LaidLine {
  inlines: LaidPiece[];
}

type Direction = 'R' | 'L' | 'N';
const STRONG_LTR = /[\p{Script=Latin}0-9\u0660-\u0669\u06f0-\u06f9]/u;
const FOLLOWS = 0.01;

export function pieceDirection(text: string): Direction {
  if (hasArabicLetter(text)) return 'R';
  return STRONG_LTR.test(text) ? 'L' : 'N';
}

/** Neutral pieces between two left-to-right neighbours read left to right, every other neutral right to left. */
function resolved(dirs: Direction[]): ('R' | 'L')[] {
  return dirs.map((d, i) => {
    if (d !== 'N') return d;
    let before: Direction = 'N';
    for (let j = i - 1; j >= 0 && before === 'N'; j--) before = dirs[j];
    let after: Direction = 'N';
    for (let j = i + 1; j < dirs.length && after === 'N'; j++) after = dirs[j];
    return before === 'L' && after === 'L' ? 'L' : 'R';
  });
}

/** Display order (left to right) of logical indices: the reverse, with each left-to-right run kept in its order. */
export function displayOrder(texts: readonly string[]): number[] {
  const dirs = resolved(texts.map(pieceDirection));
  const runs: number[][] = [];
  dirs.forEach((d, i) => {
    const last = runs[runs.length - 1];
    if (d === 'L' && last && dirs[last[0]] === 'L') last.push(i);
    else runs.push([i]);
  });
  return runs.reverse().flat();
}

const MIRROR: Record<string, string> = { '(': ')', ')': '(', '[': ']', ']': '[', '{': '}', '}': '{', '«': '»', '»': '«', '<': '>', '>': '<' };
const mirrored = (brackets: string) => Array.from(brackets).reverse().map((b) => MIRROR[b]).join('');

/**
 * In a right-to-left line a bracket at the edge of a left-to-right run
 * belongs to the Arabic around it: an opening one shows mirrored after the
 * run, a closing one before it ("(1" reads "1)" and "1)" reads "(1"); a run
 * with brackets at both ends keeps them. Answers the run's new texts.
 */
export function edgeBrackets(texts: readonly string[]): string[] {
  const out = [...texts];
  const last = out.length - 1;
  if (last < 0) return out;
  const open = /^[([{«<]+/.exec(out[0])?.[0] ?? '';
  const close = /[)\]}»>]+(?=\s*$)/u.exec(out[last])?.[0] ?? '';
  if ((open && close) || (!open && !close)) return out;
  const bare = (t: string) => t.replace(/[([{«<)\]}»>\s]/gu, '');
  if (open && !bare(out.join(''))) return out;
  if (open) {
    out[0] = out[0].slice(open.length);
    out[last] = out[last].replace(/(\s*)$/u, mirrored(open) + '$1');
  } else {
    out[last] = out[last].replace(/[)\]}»>]+(?=\s*$)/u, '');
    out[0] = mirrored(close) + out[0];
  }
  return out;
}

function reorderGroup(group: LaidPiece[]): void {
  if (group.length < 2 || !group.some((p) => pieceDirection(p.text) === 'R')) return;
  const dirs = resolved(group.map((p) => pieceDirection(p.text)));
  for (let i = 0; i < group.length; i++) {
    if (dirs[i] !== 'L' || (i > 0 && dirs[i - 1] === 'L')) continue;
    let j = i;
    while (j + 1 < group.length && dirs[j + 1] === 'L') j++;
    const run = group.slice(i, j + 1);
    edgeBrackets(run.map((p) => p.text)).forEach((text, k) => { run[k].text = text; });
  }
  const order = displayOrder(group.map((p) => p.text));
  const cut = (p: LaidPiece) => p.trailingCut ?? 0;
  let cursor = group[0].x;
  order.forEach((logical, k) => {
    const piece = group[logical];
    // An Arabic piece is drawn right to left as a whole, so its trailing
    // spaces come out on its left.
    piece.x = cursor - (hasArabicLetter(piece.text) ? cut(piece) : 0);
    cursor += piece.width - cut(piece);
    const next = order[k + 1];
    if (next !== undefined) cursor += cut(group[Math.min(logical, next)]);
  });
}

/** Puts the pieces of every line with Arabic in reading order; justified lines keep their positions. */
export function reorderLine(line: LaidLine): void {
  const pieces = line.inlines;
  if (!pieces?.length || pieces.some((p) => p.justifyShift)) return;
  let group: LaidPiece[] = [];
  for (const piece of pieces) {
    const prev = group[group.length - 1];
    if (prev && Math.abs(prev.x + prev.width - piece.x) > FOLLOWS) {
      reorderGroup(group);
      group = [];
    }
    group.push(piece);
  }
  reorderGroup(group);
}

interface LaidPage {
  items: { type: string; item: unknown }[];
}

export function reorderPages(pages: readonly LaidPage[]): void {
  for (const page of pages) {
    for (const entry of page.items) if (entry.type === 'line') reorderLine(entry.item as LaidLine);
  }
}
