export type CountOp = 'add' | 'set' | 'override' | 'note' | 'clear';

export interface StocktakeOp {
  seq?: number;
  op: CountOp;
  product: string | number;
  location: string;
  /** Base units (3 decimals); not used by "note" and "clear". */
  value?: number;
  note?: string;
  status?: 'pending' | 'synced' | 'failed';
  client_uuid?: string;
}

/** One sheet line as the fold sees it: the total counted (null = not counted), my count at my location, the note. */
export interface LineState {
  counted: number | null;
  mine: number;
  note: string;
}

export interface OpLogState {
  writer: string;
  nextSeq: number;
  lastSyncedSeq: number;
  ops: StocktakeOp[];
}

export const LOCATION_MAX = 60;
export const LOCATION_TOO_LONG = `اسم الموقع لا يتجاوز ${LOCATION_MAX} حرفاً.`;

const round3 = (n: number) => Math.round(n * 1000) / 1000;

/**
 * A line with the device's pending ops applied, in sequence order (ops
 * without a sequence after them, in list order): synced and failed ops and
 * a repeated sequence number are skipped. Ops at my location change my
 * count; those of another location only the total ("add" raises it; "set"
 * and "clear" are another person's count). A note explains a difference
 * and leaves the count as it is: an uncounted line stays uncounted, so a
 * commit does not post it as a shortage of its whole stock.
 */
export function foldLine(start: LineState, ops: readonly StocktakeOp[], lastSyncedSeq: number, location: string): LineState {
  const ordered = ops
    .map((op, i) => ({ op, i }))
    .filter(({ op }) => op.status !== 'failed' && op.status !== 'synced' && !(op.seq !== undefined && op.seq <= lastSyncedSeq))
    .sort((a, b) => (a.op.seq ?? Number.MAX_SAFE_INTEGER) - (b.op.seq ?? Number.MAX_SAFE_INTEGER) || a.i - b.i);
  const seen = new Set<number>();
  let { counted, mine, note } = start;
  for (const { op } of ordered) {
    if (op.seq !== undefined) {
      if (seen.has(op.seq)) continue;
      seen.add(op.seq);
    }
    const value = op.value ?? 0;
    if (op.op === 'note') {
      note = op.note ?? '';
      continue;
    }
    const others = (counted ?? 0) - mine;
    if (op.location !== location) {
      if (op.op === 'add') counted = Math.max(0, round3((counted ?? 0) + value));
      else if (op.op === 'override') (counted = Math.max(0, round3(value))), (mine = 0);
      continue;
    }
    switch (op.op) {
      case 'add':
        mine = Math.max(0, round3(mine + value));
        counted = round3(others + mine);
        break;
      case 'set':
        mine = Math.max(0, round3(value));
        counted = round3(others + mine);
        break;
      case 'override':
        mine = Math.max(0, round3(value));
        counted = mine;
        break;
      case 'clear':
        mine = 0;
        counted = others > 0 ? round3(others) : null;
        break;
    }
  }
  return { counted, mine, note };
}

/** A count entered per unit of the ladder, in base units with 3 decimals. */
export function toBaseUnits(entries: readonly { factor: number; count: number }[]): number {
  return round3(entries.reduce((s, e) => s + (Number.isFinite(e.count) ? e.count : 0) * e.factor, 0));
}

/** The unit ladder a count is entered on: factor 1 or more, largest first, the base unit always there. */
export function unitLadder(baseUnit: string, units: readonly { unit_name?: unknown; factor?: unknown; conversion_factor?: unknown }[]): { unit_name: string; factor: number }[] {
  const ladder = units
    .map((u) => ({ unit_name: String(u.unit_name ?? ''), factor: Number(u.factor ?? u.conversion_factor) }))
    .filter((u) => u.unit_name !== '' && u.factor >= 1 && u.factor !== 1);
  return [...ladder.sort((a, b) => b.factor - a.factor), { unit_name: baseUnit || 'حبة', factor: 1 }];
}

export function checkLocation(location: string): string | null {
  return [...location].length > LOCATION_MAX ? LOCATION_TOO_LONG : null;
}
