/**
 * A product's cost layers, oldest first, costed in floating point on the
 * page: the same rules as the native quote, with the page's rounding (half up
 * after a tiny nudge) and flags kept on the slices taken from a layer.
 */

export interface CostLayer {
  /** Quantity in the base unit, 6 decimals. */
  q: number;
  /** Unit cost, 4 decimals. */
  c: number;
  est: boolean;
}

export interface FifoPop {
  remaining: CostLayer[];
  consumed: CostLayer[];
  shortfall: number;
}

export interface FifoQuote {
  unitCost: number;
  totalCost: number;
  /** The slices that make up the cost; a shortfall slice is marked estimated. */
  breakdown: CostLayer[];
  usedFallback: boolean;
}

export const MAX_COST_LAYERS = 100;

const finite = (x: number) => (Number.isFinite(x) ? x : 0);

export function round6(x: number): number {
  const v = finite(x);
  return finite(Math.round((v + 1e-12 * Math.sign(v)) * 1e6) / 1e6);
}

export function round4(x: number): number {
  const v = finite(x);
  return finite(Math.round((v + 1e-11 * Math.sign(v)) * 1e4) / 1e4);
}

/** A quantity as its shortest 6-decimal text ("2.5"), a cost with exactly 4 decimals. */
export const quantityText = (q: number): string => String(round6(q));
export const costText = (c: number): string => round4(c).toFixed(4);

/** Layers as texts, the form they are kept in between calls. */
export function layersToTexts(layers: readonly CostLayer[]): { q: string; c: string; est?: true }[] {
  return layers.map((l) => ({ q: quantityText(l.q), c: costText(l.c), ...(l.est ? { est: true as const } : {}) }));
}

function decoded(input: unknown): unknown {
  if (typeof input !== 'string') return input;
  const text = input.trim();
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/** Reads layers from a JSON text or a decoded list: bad elements skipped, equal neighbours merged, capped at 100. */
export function readCostLayers(input: unknown): CostLayer[] {
  const list = decoded(input);
  if (!Array.isArray(list) || list.length === 0) return [];
  const layers: CostLayer[] = [];
  for (const item of list) {
    if (!item || typeof item !== 'object' || Array.isArray(item)) continue;
    const raw = item as Record<string, unknown>;
    const qv = Number(raw['q'] ?? 0);
    const cv = Number(raw['c'] ?? 0);
    if (!Number.isFinite(qv) || !Number.isFinite(cv)) continue;
    const q = round6(qv);
    const c = round4(cv);
    if (q <= 0 || c < 0) continue;
    append(layers, { q, c, est: Boolean(raw['est']) });
  }
  return capCostLayers(layers);
}

function append(layers: CostLayer[], layer: CostLayer): void {
  const last = layers[layers.length - 1];
  if (last && last.c === layer.c && last.est === layer.est) last.q = round6(last.q + layer.q);
  else layers.push({ ...layer });
}

/** More than 100 layers: the oldest merge into one at their weighted cost, followed by the newest 99. */
export function capCostLayers(layers: CostLayer[]): CostLayer[] {
  if (layers.length <= MAX_COST_LAYERS) return layers;
  const old = layers.slice(0, layers.length - (MAX_COST_LAYERS - 1));
  const rest = layers.slice(layers.length - (MAX_COST_LAYERS - 1));
  const q = round6(old.reduce((s, l) => s + l.q, 0));
  if (q <= 0) return rest;
  const value = old.reduce((s, l) => s + l.q * l.c, 0);
  return [{ q, c: round4(value / q), est: false }, ...rest];
}

/** Written as texts and read again: merged and capped as stored layers are. */
const cleaned = (layers: readonly CostLayer[]) => readCostLayers(layersToTexts(layers));

/** Takes a base quantity from the oldest layers first. */
export function popLayers(layers: readonly CostLayer[], quantity: number): FifoPop {
  let rest = round6(quantity);
  if (rest <= 0) return { remaining: cleaned(layers), consumed: [], shortfall: 0 };
  const remaining: CostLayer[] = [];
  const consumed: CostLayer[] = [];
  for (const layer of layers) {
    if (rest <= 0) {
      remaining.push(layer);
      continue;
    }
    const take = Math.min(layer.q, rest);
    consumed.push({ q: take, c: layer.c, est: layer.est });
    rest = round6(rest - take);
    const left = round6(layer.q - take);
    if (left > 0) remaining.push({ q: left, c: layer.c, est: layer.est });
  }
  return { remaining: cleaned(remaining), consumed: cleaned(consumed), shortfall: Math.max(0, rest) };
}

/** The cost of a base quantity; null when nothing costs it. */
export function quoteLayers(layers: readonly CostLayer[], quantity: number, fallbackUnitCost?: number | null): FifoQuote | null {
  const qty = round6(quantity);
  if (qty <= 0) return null;
  const { consumed, shortfall } = popLayers(layers, qty);
  const slices = [...consumed];
  let usedFallback = false;
  if (shortfall > 0) {
    let cost: number | null;
    if (layers.length) cost = layers[layers.length - 1].c;
    else if (fallbackUnitCost !== undefined && fallbackUnitCost !== null && round4(fallbackUnitCost) > 0) {
      cost = round4(fallbackUnitCost);
      usedFallback = true;
    } else cost = slices.length ? slices[slices.length - 1].c : null;
    if (cost === null) return null;
    slices.push({ q: shortfall, c: cost, est: true });
  }
  const breakdown = cleaned(slices);
  const total = breakdown.reduce((s, l) => s + l.q * l.c, 0);
  return { unitCost: round4(total / qty), totalCost: round4(total), breakdown, usedFallback };
}
