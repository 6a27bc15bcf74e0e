/** EAN-13 check digit of 12 digits: weights 1 and 3 from the left. */
export function ean13CheckDigit(twelve: string): number {
  if (!/^[0-9]{12}$/.test(twelve)) throw new Error(`EAN-13 needs 12 digits: ${twelve}`);
  let sum = 0;
  for (let i = 0; i < 12; i++) sum += Number(twelve[i]) * (i % 2 === 0 ? 1 : 3);
  return (10 - (sum % 10)) % 10;
}

export const isValidEan13 = (code: string) => /^[0-9]{13}$/.test(code) && ean13CheckDigit(code.slice(0, 12)) === Number(code[12]);

/**
 * A new in-shop barcode: "29", the last 6 digits of the time in
 * milliseconds, 4 random digits and the check digit; tried up to 20 times
 * until no product or unit uses it. Null when every try was taken.
 */
export function generateBarcode(taken: (code: string) => boolean, now: () => number = Date.now, random: () => number = Math.random): string | null {
  for (let attempt = 0; attempt < 20; attempt++) {
    const time = String(Math.floor(now())).slice(-6).padStart(6, '0');
    const rand = String(Math.floor(random() * 10_000)).padStart(4, '0');
    const twelve = `29${time}${rand}`;
    const code = twelve + ean13CheckDigit(twelve);
    if (!taken(code)) return code;
  }
  return null;
}

export interface Code128 {
  set: 'B' | 'C';
  /** Start, data values, check, stop. */
  values: number[];
}

export const CODE128_NOT_ASCII = 'لا يمكن رسم هذا الباركود: يقبل Code 128 الأحرف اللاتينية والأرقام والرموز المطبوعة فقط.';

/**
 * The values of a Code 128 symbol: set C for an even number of digits
 * (pairs), else set B (character code − 32); check = (start + Σ value ×
 * position) mod 103; stop 106. Null for an empty text or one with a
 * character outside printable ASCII.
 */
export function code128(text: string): Code128 | null {
  if (text === '' || !/^[\x20-\x7e]+$/.test(text)) return null;
  const setC = /^[0-9]+$/.test(text) && text.length % 2 === 0;
  const start = setC ? 105 : 104;
  const data: number[] = [];
  if (setC) for (let i = 0; i < text.length; i += 2) data.push(Number(text.slice(i, i + 2)));
  else for (const ch of text) data.push(ch.charCodeAt(0) - 32);
  const check = data.reduce((s, v, i) => s + v * (i + 1), start) % 103;
  return { set: setC ? 'C' : 'B', values: [start, ...data, check, 106] };
}

// Bar and space widths of each Code 128 value (0-106; 106 is the stop with its final bar).
const PATTERNS = [
  '212222', '222122', '222221', '121223', '121322', '131222', '122213', '122312', '132212', '221213', '221312', '231212', '112232', '122132', '122231', '113222',
  '123122', '123221', '223211', '221132', '221231', '213212', '223112', '312131', '311222', '321122', '321221', '312212', '322112', '322211', '212123', '212321',
  '232121', '111323', '131123', '131321', '112313', '132113', '132311', '211313', '231113', '231311', '112133', '112331', '132131', '113123', '113321', '133121',
  '313121', '211331', '231131', '213113', '213311', '213131', '311123', '311321', '331121', '312113', '312311', '332111', '314111', '221411', '431111', '111224',
  '111422', '121124', '121421', '141122', '141221', '112214', '112412', '122114', '122411', '142112', '142211', '241211', '221114', '413111', '241112', '134111',
  '111242', '121142', '121241', '114212', '124112', '124211', '411212', '421112', '421211', '212141', '214121', '412121', '111143', '111341', '131141', '114113',
  '114311', '411113', '411311', '113141', '114131', '311141', '411131', '211412', '211214', '211232', '2331112',
];

/** The symbol as alternating bar/space module widths, bars first. */
export function code128Modules(symbol: Code128): number[] {
  return symbol.values.flatMap((v) => [...PATTERNS[v]].map(Number));
}
