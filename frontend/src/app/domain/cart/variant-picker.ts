import { fromNumber, moneyToNumber, quantize } from '../../core/money';
import { CatalogProduct, additionalBarcodes } from '../catalog/catalog-product';
import { SCAN_GAP_MS } from './scan-buffer';

/** Printable keys in the variant picker are read this long after the last one. */
export const VARIANT_KEY_PAUSE_MS = 45;

export type VariantSaleMode = 'strict' | 'ask' | 'flexible';

/** The group's way of selling: the product's own configuration, else the shop's group settings. */
export function variantSaleMode(parent: CatalogProduct, shopMode: string | undefined): VariantSaleMode {
  const own = (parent['group_config'] as { variant_sale_mode?: unknown } | null | undefined)?.variant_sale_mode;
  const mode = typeof own === 'string' && own ? own : shopMode;
  return mode === 'ask' || mode === 'flexible' ? mode : 'strict';
}

export function variantLabel(child: CatalogProduct): string {
  if (typeof child['variant_label'] === 'string' && child['variant_label']) return child['variant_label'] as string;
  const attrs = child['variant_attributes'];
  if (attrs && typeof attrs === 'object' && Object.keys(attrs).length) return Object.values(attrs as Record<string, unknown>).join(' / ');
  return String(child.product_name ?? '');
}

const attrsOf = (c: CatalogProduct) => (c['variant_attributes'] ?? {}) as Record<string, unknown>;

/** Axis name → the values chosen; an axis with none does not filter. */
export type AxisFilter = ReadonlyMap<string, ReadonlySet<string>>;

export function passes(child: CatalogProduct, filter: AxisFilter): boolean {
  for (const [axis, values] of filter) {
    if (values.size && !values.has(String(attrsOf(child)[axis] ?? ''))) return false;
  }
  return true;
}

/** The axes and their values in the children's order. */
export function axesOf(children: readonly CatalogProduct[]): { name: string; values: string[] }[] {
  const axes = new Map<string, string[]>();
  for (const c of children) {
    for (const [k, v] of Object.entries(attrsOf(c))) {
      const list = axes.get(k) ?? [];
      if (!list.includes(String(v))) list.push(String(v));
      axes.set(k, list);
    }
  }
  return [...axes].map(([name, values]) => ({ name, values }));
}

/** The filter with one value toggled on or off. */
export function toggled(filter: AxisFilter, axis: string, value: string): AxisFilter {
  const next = new Map([...filter].map(([k, v]) => [k, new Set(v)]));
  const set = next.get(axis) ?? new Set<string>();
  if (set.has(value)) set.delete(value);
  else set.add(value);
  next.set(axis, set);
  return next;
}

/** How many children would remain with that value toggled. */
export function countIfToggled(children: readonly CatalogProduct[], filter: AxisFilter, axis: string, value: string): number {
  const next = toggled(filter, axis, value);
  return children.filter((c) => passes(c, next)).length;
}

/** The child a scanned code names (its barcode or an extra barcode), trimmed and lower-cased. */
export function childByCode(children: readonly CatalogProduct[], code: string): CatalogProduct | null {
  const key = code.trim().toLowerCase();
  if (!key) return null;
  return children.find((c) => [c.barcode ?? '', ...additionalBarcodes(c)].some((b) => String(b).trim().toLowerCase() === key)) ?? null;
}

export type VariantKeyAction =
  | { kind: 'scan'; code: string }
  | { kind: 'system' }
  | { kind: 'step'; delta: 1 | -1 }
  | { kind: 'nth'; index: number }
  | { kind: 'none' };

/** What a run of printable keys, read after its pause, asks for. */
export function readVariantRun(run: string, systemAllowed: boolean): VariantKeyAction {
  if (run.length >= 2) return { kind: 'scan', code: run };
  if (run === '0') return systemAllowed ? { kind: 'system' } : { kind: 'none' };
  if (run === '+' || run === '=') return { kind: 'step', delta: 1 };
  if (run === '-') return { kind: 'step', delta: -1 };
  if (/^[1-9]$/.test(run)) return { kind: 'nth', index: Number(run) - 1 };
  return { kind: 'none' };
}

/** What reading a run changed, so that an early read can be taken back. */
export interface VariantRunHost<S> {
  read(run: string): void;
  save(): S;
  restore(state: S): void;
}

/**
 * The picker's printable keys, grouped into runs by the keys' own time stamps:
 * a key within SCAN_GAP_MS of the previous one goes on with the run. A run is
 * read on its pause; when a busy page hands over a scanner's next key only
 * after that, the early read is taken back and the run goes on.
 */
export class VariantKeyRuns<S> {
  private run = '';
  private last = -Infinity;
  private pending: ReturnType<typeof setTimeout> | null = null;
  private beforeRead: { state: S } | null = null;

  constructor(private readonly host: VariantRunHost<S>) {}

  /** A printable key sent at `at` (the event's time stamp). */
  key(key: string, at: number): void {
    this.follow(at);
    this.run += key;
    this.cancel();
    this.pending = setTimeout(() => this.readNow(), VARIANT_KEY_PAUSE_MS);
  }

  /** Enter sent at `at`: the run it ends ('' when Enter stands alone). */
  enter(at: number): string {
    this.follow(at);
    this.cancel();
    const run = this.run;
    this.run = '';
    this.beforeRead = null;
    return run;
  }

  cancel(): void {
    if (this.pending !== null) clearTimeout(this.pending);
    this.pending = null;
  }

  private follow(at: number): void {
    const fast = at - this.last <= SCAN_GAP_MS;
    this.last = at;
    if (fast) {
      if (this.beforeRead) this.host.restore(this.beforeRead.state);
      this.beforeRead = null;
      return;
    }
    // A run whose pause came while the page was busy is read before the new one starts.
    if (this.pending !== null) {
      this.cancel();
      this.readNow();
    }
    this.run = '';
    this.beforeRead = null;
  }

  private readNow(): void {
    this.pending = null;
    this.beforeRead = { state: this.host.save() };
    this.host.read(this.run);
  }
}

/** Σ quantity × sale price, to cents. */
export function variantTotal(children: readonly CatalogProduct[], quantities: ReadonlyMap<string, number>): number {
  const sum = children.reduce((s, c) => s + (quantities.get(String(c.id)) ?? 0) * (Number(c.sale_price) || 0), 0);
  return moneyToNumber(quantize(fromNumber(sum), 2));
}
