import { isDigitsOnly, stripLeadingZeros } from '../../offline/search/normalize';
import { boundedDistance } from '../../offline/search/edit-distance';
import { letterMask, missingBits } from '../../offline/search/letter-mask';
import { CatalogProduct, ProductUnit, isWeighedProduct, productKey, productUnits } from './catalog-product';
import { Gs1Code, parseGs1 } from './gs1';
import { IndexEntry, buildEntry } from './index-entry';
import {
  PreparedQuery, STRONG_SCORE, codeText, fastScore, fuzzyScore, prepareQuery, rankingBonus, wordTolerance,
} from './index-scoring';
import { ScaleLabel, parseScaleBarcode, scaleKey } from './scale-label';

export type SortOrder = 'default' | 'price-asc' | 'price-desc' | 'name';

export interface IndexSearchOptions {
  /** "all", "favorites", "inactive", "type:<product type>" or a category id. */
  categoryFilter?: string;
  sellableOnly?: boolean;
  favoriteIds?: ReadonlySet<string> | readonly (string | number)[];
  /** Product id -> position (1-based). */
  favoriteOrderMap?: ReadonlyMap<string, number> | Record<string, number>;
  sortOrder?: SortOrder;
  fuzzy?: boolean;
}

export interface SearchHit {
  product: CatalogProduct;
  score: number;
}

/** How a barcode found its product: its own barcode (or an extra one) or one of its units'. */
export type BarcodeMatchKind = 'barcode' | 'unit_barcode';

export interface BarcodeMatch {
  product: CatalogProduct;
  unit: ProductUnit | null;
  matchKind: BarcodeMatchKind;
}

/** What a scanned code resolved to. */
export type CodeMatch =
  | { kind: 'gs1'; product: CatalogProduct; gs1: Gs1Code }
  | { kind: 'expired'; product: CatalogProduct | null; gs1: Gs1Code & { expiry: string } }
  | { kind: 'barcode'; product: CatalogProduct; unit: ProductUnit | null; matchKind: BarcodeMatchKind }
  | { kind: 'scale'; product: CatalogProduct; label: ScaleLabel };

interface CodeTarget {
  entry: IndexEntry;
  unit: ProductUnit | null;
  kind: 'barcode' | 'additional' | 'unit';
}

interface VocabularyWord {
  phonetic: string;
  mask: number;
  entries: Set<IndexEntry>;
}

const NO_FAVORITE_RANK = 999999;
const arabicCollator = new Intl.Collator('ar');

/** The device's own calendar date; callers pass the shop's. */
function deviceToday(): string {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/**
 * The till's in-page product index: code lookups (barcodes, units, extra
 * barcodes, scale item codes, GS1) as single map reads and a ranked,
 * Arabic-aware text search with a fuzzy pass. Products are patched in place;
 * the code maps are derived again only when a code-relevant field changed.
 */
export class ProductLookupIndex {
  private entries: IndexEntry[] = [];
  private readonly byKey = new Map<string, IndexEntry>();
  private readonly vocabulary = new Map<string, VocabularyWord>();
  private shapeRevision = 0;
  private mapsRevision = -1;
  private codes = new Map<string, CodeTarget>();
  private scaleCodes = new Map<string, IndexEntry>();
  private scaleBarcodes = new Map<string, IndexEntry>();
  private unitNames = new Set<string>();
  private categoryNames = new Set<string>();
  /** The shop's `scale_price_divisor` (100, or 1000). */
  scalePriceDivisor = 100;

  /** Bumped whenever the code maps must be derived again. */
  get revision(): number {
    return this.shapeRevision;
  }

  get size(): number {
    return this.entries.length;
  }

  setProducts(products: readonly CatalogProduct[]): void {
    this.entries = [];
    this.byKey.clear();
    this.vocabulary.clear();
    products.forEach((p) => this.append(p));
    this.shapeRevision++;
  }

  /** Replaces one product (or appends a new one); answers whether the code maps changed. */
  patchProduct(product: CatalogProduct): boolean {
    const key = productKey(product);
    const old = key === null ? undefined : this.byKey.get(key);
    if (!old) {
      this.append(product);
      this.shapeRevision++;
      return true;
    }
    const next = buildEntry(product, old.indexInList, old.key);
    const shapeChanged = next.shape !== old.shape;
    if (next.signature === old.signature) {
      // Same keys: the entry only takes the new object.
      old.product = product;
      if (shapeChanged) {
        old.shape = next.shape;
        this.shapeRevision++;
      }
      return shapeChanged;
    }
    this.unregister(old);
    this.entries[old.indexInList] = next;
    this.byKey.set(next.key, next);
    this.register(next);
    this.shapeRevision++;
    return true;
  }

  patchProducts(products: readonly CatalogProduct[]): void {
    for (const p of products) this.patchProduct(p);
  }

  removeProduct(id: string | number): boolean {
    const entry = this.byKey.get(String(id));
    if (!entry) return false;
    this.unregister(entry);
    this.byKey.delete(entry.key);
    const last = this.entries.pop()!;
    if (last !== entry) {
      last.indexInList = entry.indexInList;
      this.entries[entry.indexInList] = last;
    }
    this.shapeRevision++;
    return true;
  }

  getById(id: string | number | null | undefined): CatalogProduct | undefined {
    return id === null || id === undefined ? undefined : this.byKey.get(String(id))?.product;
  }

  getProducts(): CatalogProduct[] {
    return this.entries.map((e) => e.product);
  }

  getSellableProducts(): CatalogProduct[] {
    return this.entries.filter((e) => e.sellable).map((e) => e.product);
  }

  /** A barcode, an extra barcode or a unit's barcode; digits are retried without leading zeros. */
  lookupBarcode(code: string): BarcodeMatch | null {
    const text = codeText(code);
    if (text === '') return null;
    this.ensureMaps();
    const target = this.codes.get(text) ?? (isDigitsOnly(text) ? this.codes.get(stripLeadingZeros(text)) : undefined);
    if (!target) return null;
    return { product: target.entry.product, unit: target.unit, matchKind: target.kind === 'unit' ? 'unit_barcode' : 'barcode' };
  }

  /** A scale's item code: the products' scale codes first, then their barcodes. */
  lookupScale(itemCode: string): CatalogProduct | null {
    const key = scaleKey(itemCode);
    if (key === '') return null;
    this.ensureMaps();
    return (this.scaleCodes.get(key) ?? this.scaleBarcodes.get(key))?.product ?? null;
  }

  /**
   * Resolves a scanned or typed code: GS1 first (refused when its expiry is on
   * or before `today`, the shop's "YYYY-MM-DD"), then the barcode map, then a
   * scale label. Null when nothing matches.
   */
  findByCode(code: string, today: string = deviceToday()): CodeMatch | null {
    const text = String(code ?? '').trim();
    if (text === '') return null;
    const gs1 = parseGs1(text);
    if (gs1) {
      const found = this.lookupBarcode(gs1.gtin)?.product ?? null;
      if (gs1.expiry && gs1.expiry <= today) return { kind: 'expired', product: found, gs1: { ...gs1, expiry: gs1.expiry } };
      if (found) return { kind: 'gs1', product: found, gs1 };
    }
    const barcode = this.lookupBarcode(text);
    if (barcode) return { kind: 'barcode', ...barcode };
    const label = parseScaleBarcode(text, this.scalePriceDivisor);
    if (label) {
      const product = this.lookupScale(label.itemCode);
      if (product) return { kind: 'scale', product, label };
    }
    return null;
  }

  /** Whether a text is a scan code: a known barcode, a scale label or a GS1 code with a GTIN. */
  isScanCode(code: string): boolean {
    const text = String(code ?? '').trim();
    return text !== '' && (this.lookupBarcode(text) !== null || parseScaleBarcode(text, this.scalePriceDivisor) !== null || parseGs1(text) !== null);
  }

  search(query: string, limit = 50, options: IndexSearchOptions = {}): CatalogProduct[] {
    return this.searchScored(query, limit, options).map((h) => h.product);
  }

  /** The ranked hits with their scores. */
  searchScored(query: string, limit = 50, options: IndexSearchOptions = {}): SearchHit[] {
    const filter = options.categoryFilter ?? 'all';
    const sort = options.sortOrder ?? 'default';
    const favorites = favoriteSet(options.favoriteIds);
    const passes = this.filterFor(filter, options.sellableOnly === true, favorites);
    const trimmed = String(query ?? '').trim();
    if (trimmed === '') return this.browse(passes, filter, sort, limit, options.favoriteOrderMap);

    this.ensureMaps();
    const q = prepareQuery(trimmed, { unitNames: this.unitNames, categoryNames: this.categoryNames });
    // Scores by entry position; `hits` lists the positions scored, in the order they were found.
    const scores = new Float64Array(this.entries.length);
    const hits: number[] = [];
    let strong = 0;
    if (!q.hasArabic && q.code !== '') {
      const target = this.codes.get(q.code) ?? (q.digitsOnly ? this.codes.get(q.codeNoZeros) : undefined);
      if (target && passes(target.entry)) {
        scores[target.entry.indexInList] = mapHitScore(target, q);
        hits.push(target.entry.indexInList);
        strong++;
      }
    }
    const maskFirst = q.hasArabic && !q.unitHint && !q.categoryHint;
    for (let i = 0; i < this.entries.length; i++) {
      const e = this.entries[i];
      if (scores[i] > 0 || !passes(e)) continue;
      if (maskFirst && missingBits(q.mask, e.nameMask) > 0) continue;
      const s = fastScore(e, q, favorites.has(e.key));
      if (s > 0) {
        scores[i] = s;
        hits.push(i);
        if (s >= STRONG_SCORE) strong++;
      }
    }
    if (options.fuzzy !== false && !q.digitsOnly && q.norm.length >= 2 && (sort !== 'default' || strong < limit)) {
      this.fuzzyPass(q, scores, hits, passes, favorites);
    }
    const tie = sortComparator(sort);
    const kept = topCandidates(hits, scores, limit);
    kept.sort((a, b) => scores[b] - scores[a] || (tie?.(this.entries[a].product, this.entries[b].product) ?? 0) || a - b);
    return kept.slice(0, limit).map((i) => ({ product: this.entries[i].product, score: scores[i] }));
  }

  private fuzzyPass(q: PreparedQuery, scores: Float64Array, hits: number[], passes: (e: IndexEntry) => boolean, favorites: Set<string>): void {
    const candidates = new Set<IndexEntry>();
    q.bareWords.forEach((word, i) => {
      if (isDigitsOnly(word)) return;
      const tolerance = wordTolerance(word);
      for (const [vocab, info] of this.vocabulary) {
        if (missingBits(q.wordMasks[i], info.mask) > tolerance) continue;
        if (!vocabularyMatches(word, q.phoneticWords[i], vocab, info.phonetic, tolerance)) continue;
        for (const e of info.entries) if (scores[e.indexInList] === 0) candidates.add(e);
      }
    });
    for (const e of candidates) {
      if (!passes(e)) continue;
      const s = fuzzyScore(e, q, favorites.has(e.key));
      if (s > 0) {
        scores[e.indexInList] = s;
        hits.push(e.indexInList);
      }
    }
    if (candidates.size === 0 && q.words.length === 1 && q.noSpace.length >= 4) {
      for (const e of this.entries) {
        if (scores[e.indexInList] > 0 || !passes(e)) continue;
        if (Math.abs(e.nameNoSpace.length - q.noSpace.length) > 1 || missingBits(q.mask, e.nameMask) > 1) continue;
        if (boundedDistance(e.nameNoSpace, q.noSpace, 1) <= 1) {
          scores[e.indexInList] = 210 + rankingBonus(e, favorites.has(e.key));
          hits.push(e.indexInList);
        }
      }
    }
  }

  private browse(passes: (e: IndexEntry) => boolean, filter: string, sort: SortOrder, limit: number,
    order?: ReadonlyMap<string, number> | Record<string, number>): SearchHit[] {
    let list = this.entries.filter(passes);
    if (filter === 'favorites' && order) {
      const rank = (e: IndexEntry) => favoriteRank(order, e.key);
      list = list.map((e, i) => ({ e, i })).sort((a, b) => rank(a.e) - rank(b.e) || a.i - b.i).map((x) => x.e);
    } else {
      const cmp = sortComparator(sort);
      if (cmp) list = [...list].sort((a, b) => cmp(a.product, b.product));
    }
    return list.slice(0, limit).map((e) => ({ product: e.product, score: 0 }));
  }

  private filterFor(filter: string, sellableOnly: boolean, favorites: Set<string>): (e: IndexEntry) => boolean {
    const base = (e: IndexEntry) => !sellableOnly || e.sellable;
    if (filter === 'all') return (e) => base(e) && (sellableOnly || e.isActive);
    if (filter === 'favorites') return (e) => base(e) && favorites.has(e.key);
    if (filter === 'inactive') return (e) => base(e) && !e.isActive;
    if (filter === 'type:weighted') return (e) => base(e) && isWeighedProduct(e.product);
    if (filter.startsWith('type:')) {
      const type = filter.slice(5);
      return (e) => base(e) && e.product.product_type === type;
    }
    return (e) => base(e) && (String(e.product.category ?? '') === filter || String(e.product.category_id ?? '') === filter);
  }

  private append(product: CatalogProduct): void {
    const key = productKey(product);
    if (key !== null && this.byKey.has(key)) {
      this.patchProduct(product);
      return;
    }
    const entry = buildEntry(product, this.entries.length);
    this.entries.push(entry);
    this.byKey.set(entry.key, entry);
    this.register(entry);
  }

  private register(entry: IndexEntry): void {
    if (!entry.sellable) return;
    entry.bareWords.forEach((word, i) => {
      let info = this.vocabulary.get(word);
      if (!info) {
        info = { phonetic: entry.phoneticWords[i], mask: letterMask(word), entries: new Set() };
        this.vocabulary.set(word, info);
      }
      info.entries.add(entry);
    });
  }

  private unregister(entry: IndexEntry): void {
    for (const word of entry.bareWords) {
      const info = this.vocabulary.get(word);
      if (!info) continue;
      info.entries.delete(entry);
      if (info.entries.size === 0) this.vocabulary.delete(word);
    }
  }

  /** The code maps, derived in catalogue order from the sellable products: the first product to claim a code keeps it. */
  private ensureMaps(): void {
    if (this.mapsRevision === this.shapeRevision) return;
    const codes = new Map<string, CodeTarget>();
    const scaleCodes = new Map<string, IndexEntry>();
    const scaleBarcodes = new Map<string, IndexEntry>();
    const unitNames = new Set<string>();
    const categoryNames = new Set<string>();
    const claim = (key: string, target: CodeTarget) => {
      if (key === '') return;
      if (!codes.has(key)) codes.set(key, target);
      if (isDigitsOnly(key)) {
        const stripped = stripLeadingZeros(key);
        if (!codes.has(stripped)) codes.set(stripped, target);
      }
    };
    const ordered = [...this.entries].sort((a, b) => a.indexInList - b.indexInList);
    for (const e of ordered) {
      if (e.category) categoryNames.add(e.category);
      e.unitNames.forEach((u) => unitNames.add(u));
      if (!e.sellable) continue;
      claim(e.barcode, { entry: e, unit: null, kind: 'barcode' });
      e.extraBarcodes.forEach((b) => claim(b, { entry: e, unit: null, kind: 'additional' }));
      for (const unit of productUnits(e.product)) {
        const b = unit.barcode === null || unit.barcode === undefined ? '' : String(unit.barcode).trim().toLowerCase();
        claim(b, { entry: e, unit, kind: 'unit' });
      }
      if (e.scaleCode !== '' && !scaleCodes.has(e.scaleCode)) scaleCodes.set(e.scaleCode, e);
      const bk = scaleKey(e.product.barcode);
      if (bk !== '' && !scaleBarcodes.has(bk)) scaleBarcodes.set(bk, e);
    }
    this.codes = codes;
    this.scaleCodes = scaleCodes;
    this.scaleBarcodes = scaleBarcodes;
    this.unitNames = unitNames;
    this.categoryNames = categoryNames;
    this.mapsRevision = this.shapeRevision;
  }
}

/**
 * The hits that can make the first `limit`: all of them when few, else those
 * scoring at least the limit-th best score (ties kept, the sort decides them).
 */
function topCandidates(hits: number[], scores: Float64Array, limit: number): number[] {
  if (hits.length <= limit * 2) return [...hits];
  const values = new Float64Array(hits.length);
  for (let i = 0; i < hits.length; i++) values[i] = scores[hits[i]];
  values.sort();
  const threshold = values[values.length - Math.min(limit, values.length)];
  return hits.filter((i) => scores[i] >= threshold);
}

/** The score of the barcode map's exact hit. */
function mapHitScore(target: CodeTarget, q: PreparedQuery): number {
  if (target.kind === 'unit') return 2750;
  if (target.kind === 'additional') return 2850;
  return target.entry.barcode === q.code ? 3000 : 2900;
}

/** Whether a vocabulary word may be a misspelling or a sound-alike of the query word. */
function vocabularyMatches(word: string, phonetic: string, vocab: string, vocabPhonetic: string, tolerance: number): boolean {
  if (phonetic !== '' && vocabPhonetic.includes(phonetic)) return true;
  if (word.length >= 3 && vocab.length >= 3) {
    if (boundedDistance(vocab, word, tolerance) <= tolerance) return true;
    if (vocab.length > word.length
      && (boundedDistance(vocab, word, 1, word.length) <= 1 || boundedDistance(vocab, word, 1, word.length + 1) <= 1)) return true;
  }
  return vocabPhonetic.length === phonetic.length && boundedDistance(vocabPhonetic, phonetic, 1) <= 1;
}

function favoriteSet(ids: IndexSearchOptions['favoriteIds']): Set<string> {
  if (!ids) return new Set();
  return new Set([...ids].map(String));
}

function favoriteRank(order: ReadonlyMap<string, number> | Record<string, number>, key: string): number {
  const rank = order instanceof Map ? order.get(key) : (order as Record<string, number>)[key];
  return typeof rank === 'number' && Number.isFinite(rank) ? rank : NO_FAVORITE_RANK;
}

const priceOf = (p: CatalogProduct) => {
  const n = Number(p.sale_price);
  return Number.isFinite(n) ? n : 0;
};

/** The cashier's sort; null keeps the catalogue order. */
export function sortComparator(sort: SortOrder): ((a: CatalogProduct, b: CatalogProduct) => number) | null {
  if (sort === 'price-asc') return (a, b) => priceOf(a) - priceOf(b);
  if (sort === 'price-desc') return (a, b) => priceOf(b) - priceOf(a);
  if (sort === 'name') return (a, b) => arabicCollator.compare(String(a.product_name ?? ''), String(b.product_name ?? ''));
  return null;
}
