import { Thousandths, toThousandthsOr } from '../../core/money';
import { articleFree, normalizeSearchText, phoneDigits } from '../../offline/search/normalize';
import { tokenScore } from '../../domain/catalog/index-scoring';

/** The fields of a client the till's search reads. */
export interface MatchableClient {
  id: string | number;
  name: string;
  phone?: string;
  notes?: string;
  client_number_display?: string;
}

/** How many matches the panel's drop-down shows. */
export const DROPDOWN_LIMIT = 25;

function words(text: string): { words: string[]; bare: string[] } {
  const w = text === '' ? [] : text.split(' ');
  return { words: w, bare: w.map(articleFree) };
}

/** Every query word is found among the text's words (the catalogue's word match). */
function allTokens(queryWords: readonly string[], text: string): boolean {
  if (!queryWords.length) return false;
  const t = words(normalizeSearchText(text));
  return queryWords.every((q) => tokenScore(q, articleFree(q), t.words, t.bare) > 0);
}

/**
 * A client's score for a query: the best rule that applies, 0 when none.
 * The phone rules need a digit left in the query once country codes and
 * leading zeros are dropped, so a name query never matches every phone.
 */
export function clientScore(client: MatchableClient, query: string): number {
  const q = normalizeSearchText(query);
  if (q === '') return 0;
  const name = normalizeSearchText(client.name);
  const qWords = q.split(' ');
  let best = 0;
  const take = (score: number) => {
    if (score > best) best = score;
  };
  if (name === q) take(1000);
  else if (name.startsWith(q)) take(800);
  else if (allTokens(qWords, client.name)) take(600);
  const qDigits = phoneDigits(query);
  if (qDigits !== '') {
    const digits = phoneDigits(client.phone ?? '');
    if (digits === qDigits) take(950);
    else if (digits.includes(qDigits)) take(750);
  }
  const number = String(client.client_number_display ?? '').toLowerCase();
  if (number && number.includes(query.trim().toLowerCase())) take(700);
  if (best < 200 && allTokens(qWords, client.notes ?? '')) take(200);
  return best;
}

/** The clients matching a query, best first (ties in list order); everybody for an empty query. */
export function matchClients<T extends MatchableClient>(list: readonly T[], query: string, limit = Infinity): T[] {
  if (query.trim() === '') return list.slice(0, limit);
  return list
    .map((client, index) => ({ client, index, score: clientScore(client, query) }))
    .filter((m) => m.score > 0)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .slice(0, limit)
    .map((m) => m.client);
}

/** The local list followed by the server's results it does not already hold. */
export function mergeClients<T extends { id: string | number }>(local: readonly T[], server: readonly T[]): T[] {
  const known = new Set(local.map((c) => String(c.id)));
  return [...local, ...server.filter((c) => !known.has(String(c.id)))];
}

/** The balance in the cashier's words: "عليه 5.00", "له 5.00" or "خالص". */
export function balanceBadge(balance: Thousandths, fmt: (t: Thousandths) => string): string {
  if (balance > 0) return `عليه ${fmt(balance)}`;
  if (balance < 0) return `له ${fmt(-balance)}`;
  return 'خالص';
}

/** The shown balance of a client record (its `balance` text), 0 when unreadable. */
export function balanceOf(client: { balance?: unknown } | null | undefined): Thousandths {
  return toThousandthsOr(client?.balance ?? 0, 0);
}

/** Search text that looks like a phone (four or more of digits, "+", spaces, brackets and "-") fills the phone field. */
export function looksLikePhone(text: string): boolean {
  const t = text.trim();
  return t.length >= 4 && /^[0-9\u0660-\u0669+\s()-]+$/.test(t);
}
