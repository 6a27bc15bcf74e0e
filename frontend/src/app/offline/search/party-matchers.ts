import { articleFree, normalizeSearchText, phoneDigits, withoutSpaces } from './normalize';

type Row = Record<string, unknown>;

/** A word of the query against a text's words: equal, article-free equal, a start, or inside. */
function wordFound(q: string, words: readonly string[]): boolean {
  const qb = articleFree(q);
  return words.some((w) => {
    const b = articleFree(w);
    return w === q || b === qb || w.includes(q) || b.includes(qb);
  });
}

/** Whether a text holds what was typed: as a whole, without spaces, or every word somewhere in it. */
export function textMatches(text: unknown, query: unknown): boolean {
  const q = normalizeSearchText(query);
  if (q === '') return true;
  const t = normalizeSearchText(text);
  if (t === '') return false;
  if (t.includes(q) || withoutSpaces(t).includes(withoutSpaces(q))) return true;
  const words = t.split(' ');
  return q.split(' ').every((w) => wordFound(w, words));
}

/** Clients ranked for a picker: name, then phone digits, then client number, then notes. */
export function searchClientList<T extends Row>(clients: readonly T[], query: string): T[] {
  const lower = String(query ?? '').trim().toLowerCase();
  if (lower === '') return [...clients];
  // Diacritics or marks alone fold to nothing: they can still be part of a client number, never of a name.
  const q = normalizeSearchText(query);
  const digits = phoneDigits(query);
  const scored = clients.map((c, i) => {
    const name = normalizeSearchText(c['client_name'] ?? c['name']);
    let score = 0;
    if (name !== '' && q !== '') {
      if (name === q) score = 1000;
      else if (name.startsWith(q)) score = 800;
      else if (textMatches(name, q)) score = 600;
    }
    // A phone match needs digits: "-" or letters must not match every number.
    if (digits !== '') {
      const phone = phoneDigits(c['phone']);
      if (phone !== '' && phone === digits) score = Math.max(score, 950);
      else if (phone.includes(digits)) score = Math.max(score, 750);
    }
    const number = String(c['client_number_display'] ?? c['client_number'] ?? '').toLowerCase();
    if (number !== '' && number.includes(lower)) score = Math.max(score, 700);
    if (score < 200 && q !== '' && c['notes'] && textMatches(c['notes'], q)) score = 200;
    return { c, i, score };
  });
  return scored.filter((s) => s.score > 0).sort((a, b) => b.score - a.score || a.i - b.i).map((s) => s.c);
}

/** Suppliers whose name, phone or serial holds the query (lower-case substring). */
export function searchSupplierList<T extends Row>(suppliers: readonly T[], query: string): T[] {
  const q = String(query ?? '').trim().toLowerCase();
  if (q === '') return [...suppliers];
  const folded = normalizeSearchText(q);
  return suppliers.filter((s) => {
    const name = String(s['supplier_name'] ?? s['name'] ?? '');
    return name.toLowerCase().includes(q) || textMatches(name, folded)
      || String(s['phone'] ?? '').toLowerCase().includes(q) || String(s['serial'] ?? '').toLowerCase().includes(q);
  });
}
