/**
 * Text preparation for the PDF generator. The generator shapes Arabic and
 * draws each Arabic piece right to left as a whole, digits included, but lays
 * the pieces of a line left to right (inline-order.ts puts them back in
 * reading order). What is prepared here makes the pieces come out right:
 * digit groups inside Arabic words are pre-reversed, brackets inside them are
 * swapped, and signs the document fonts lack get pieces of their own.
 */

export const SHEKEL_FONT = 'Shekel';
const SHEKEL = '\u20aa';
const RIYAL = '\u20c1';

/** One inline piece of a prepared text. */
export interface TextPiece {
  text: string;
  font?: string;
}

export type PreparedText = string | TextPiece[];

const ARABIC_LETTER = /(?![\u0660-\u0669\u06f0-\u06f9\u066a-\u066c])\p{Script=Arabic}/u;
const DIGIT_GROUPS = /[0-9\u0660-\u0669\u06f0-\u06f9]+(?:[.,\u066b\u066c][0-9\u0660-\u0669\u06f0-\u06f9]+)*/g;
const BRACKETS: Record<string, string> = { '(': ')', ')': '(', '[': ']', ']': '[', '{': '}', '}': '{', '«': '»', '»': '«', '<': '>', '>': '<' };

export function hasArabicLetter(text: string): boolean {
  return ARABIC_LETTER.test(text);
}

function reversed(text: string): string {
  return Array.from(text).reverse().join('');
}

/** Inside a word with Arabic: digit groups reversed (the generator reverses them back) and brackets swapped. */
function prepareWord(word: string): string {
  if (!hasArabicLetter(word)) return word;
  return word.replace(DIGIT_GROUPS, reversed).replace(/[()[\]{}«»<>]/g, (b) => BRACKETS[b]);
}

function splitShekel(text: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  for (const part of text.split(/(\u20aa)/)) {
    if (!part) continue;
    const piece: TextPiece = part === SHEKEL ? { text: SHEKEL, font: SHEKEL_FONT } : { text: part };
    // Spaces that open a piece close the one before it, as the laid-out
    // pieces carry their spaces at their end.
    const lead = /^\s+/.exec(piece.text)?.[0];
    const prev = pieces[pieces.length - 1];
    if (lead && prev) {
      // The sign's font has no space of its own.
      if (prev.font) pieces.push({ text: lead });
      else prev.text += lead;
      piece.text = piece.text.slice(lead.length);
      if (!piece.text) continue;
    }
    pieces.push(piece);
  }
  return pieces;
}

/** One `text` value ready for the generator: a string, or pieces when it had to be split. */
export function prepareText(input: string): PreparedText {
  let text = input.replaceAll(RIYAL, 'ر.س');
  const arabic = hasArabicLetter(text);
  if (arabic) {
    text = text.split(/(\s+)/).map((part, i) => (i % 2 ? part : prepareWord(part))).join('');
    if (!/\s$/.test(text)) text += ' ';
  }
  let parts = [text];
  if (arabic && text.includes(' / ')) {
    const split = text.split(' / ');
    parts = split.flatMap((piece, i) => {
      const withSpace = /\s$/.test(piece) ? piece : piece + ' ';
      return i < split.length - 1 ? [withSpace, '/ '] : [withSpace];
    });
  }
  const pieces = parts.flatMap(splitShekel);
  return pieces.length === 1 && !pieces[0].font ? pieces[0].text : pieces;
}

type Node = unknown;
const LEFT_ALONE = ['image', 'svg', 'qr', 'canvas'];
const NESTED = ['stack', 'columns', 'ul', 'ol'];

function prepareTextValue(value: unknown): unknown {
  if (typeof value === 'string') return prepareText(value);
  if (typeof value === 'number') return prepareText(String(value));
  if (Array.isArray(value)) {
    return value.flatMap((part) => {
      if (typeof part === 'string') {
        const prepared = prepareText(part);
        return typeof prepared === 'string' ? [prepared] : prepared;
      }
      return [prepareContent(part)];
    });
  }
  return prepareContent(value);
}

/** Whether a text has a word the line breaking glues to the one before it across a space (". . .", ")", "!"). */
function gluedAfterSpace(value: unknown): boolean {
  const glued = (t: string) => hasArabicLetter(t) && /\s[.,:;!?)\]}/]/u.test(t);
  if (typeof value === 'string') return glued(value);
  return Array.isArray(value) && value.some((p) => (typeof p === 'string' ? glued(p) : typeof p?.text === 'string' && glued(p.text)));
}

/**
 * A text that must not wrap, or whose words the line breaking glues together,
 * is laid out by the generator as one piece, whose Arabic words would then
 * stand left to right: it goes as one piece per word, which the line
 * reordering puts in reading order.
 */
function wordPieces(value: unknown): unknown {
  const split = (t: string) => (hasArabicLetter(t) ? t.split(/(?<=\s)(?=\S)/u) : [t]);
  if (typeof value === 'string') {
    const words = split(value);
    return words.length > 1 ? words : value;
  }
  if (!Array.isArray(value)) return value;
  return value.flatMap((part) => {
    if (typeof part === 'string') return split(part);
    const piece = part as Record<string, unknown>;
    return typeof piece?.['text'] === 'string' ? split(piece['text']).map((word) => ({ ...piece, text: word })) : [part];
  });
}

/**
 * A document's content with every `text` value prepared; images and
 * drawings are left alone. Returns new objects, the input is not changed.
 */
export function prepareContent(node: Node): Node {
  if (typeof node === 'string') return { text: prepareText(node) };
  if (Array.isArray(node)) return node.map(prepareContent);
  if (!node || typeof node !== 'object') return node;
  const source = node as Record<string, unknown>;
  if (LEFT_ALONE.some((key) => key in source)) return node;
  const out: Record<string, unknown> = { ...source };
  if ('text' in source) out['text'] = prepareTextValue(source['text']);
  if ('text' in out && (source['noWrap'] === true || gluedAfterSpace(out['text']))) out['text'] = wordPieces(out['text']);
  for (const key of NESTED) if (key in source) out[key] = prepareContent(source[key]);
  const table = source['table'] as Record<string, unknown> | undefined;
  if (table && Array.isArray(table['body'])) {
    out['table'] = { ...table, body: (table['body'] as unknown[][]).map((row) => row.map(prepareContent)) };
  }
  return out;
}
