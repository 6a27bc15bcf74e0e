/**
 * Bounded edit distance with adjacent transpositions (optimal string
 * alignment). Anything above `limit` is reported as `limit + 1`; the rows are
 * allocated once and reused, so a search over many words allocates nothing
 * per comparison.
 */

let prev = new Int32Array(64);
let curr = new Int32Array(64);
let before = new Int32Array(64);

function ensure(size: number): void {
  if (prev.length >= size) return;
  prev = new Int32Array(size * 2);
  curr = new Int32Array(size * 2);
  before = new Int32Array(size * 2);
}

/** Distance between `word` (its first `prefix` characters when given) and `query`, at most limit + 1. */
export function boundedDistance(word: string, query: string, limit: number, prefix?: number): number {
  const a = prefix !== undefined && prefix < word.length ? word.slice(0, prefix) : word;
  const b = query;
  const over = limit + 1;
  if (Math.abs(a.length - b.length) > limit) return over;
  let start = 0;
  let endA = a.length;
  let endB = b.length;
  while (start < endA && start < endB && a.charCodeAt(start) === b.charCodeAt(start)) start++;
  while (endA > start && endB > start && a.charCodeAt(endA - 1) === b.charCodeAt(endB - 1)) {
    endA--;
    endB--;
  }
  const n = endA - start;
  const m = endB - start;
  if (n === 0) return m <= limit ? m : over;
  if (m === 0) return n <= limit ? n : over;
  if (limit === 1 && a.length >= 3 && b.length >= 3 && a[0] !== b[0] && a[a.length - 1] !== b[b.length - 1]) return 2;
  if (n === 2 && m === 2 && a[start] === b[start + 1] && a[start + 1] === b[start]) return 1;
  ensure(m + 1);
  for (let j = 0; j <= m; j++) prev[j] = j;
  for (let i = 1; i <= n; i++) {
    curr[0] = i;
    let rowMin = i;
    const ca = a.charCodeAt(start + i - 1);
    for (let j = 1; j <= m; j++) {
      const cb = b.charCodeAt(start + j - 1);
      let d = Math.min(prev[j] + 1, curr[j - 1] + 1, prev[j - 1] + (ca === cb ? 0 : 1));
      if (i > 1 && j > 1 && ca === b.charCodeAt(start + j - 2) && a.charCodeAt(start + i - 2) === cb) d = Math.min(d, before[j - 2] + 1);
      curr[j] = d;
      if (d < rowMin) rowMin = d;
    }
    if (rowMin > limit) return over;
    const t = before;
    before = prev;
    prev = curr;
    curr = t;
  }
  const d = prev[m];
  return d <= limit ? d : over;
}
