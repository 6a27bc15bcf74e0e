import { CartLine } from '../../domain/cart/cart-line';
import { TillClient } from '../../domain/clients/till-clients';

export type TillMode = 'classic' | 'supermarket';

/** Which held invoice or shared draft the cart on screen belongs to. */
export interface SavedHold {
  localId: number | null;
  serverId: string | number | null;
  serverSeenAt: string | null;
  serverRev: number | null;
  kind: 'held' | 'draft';
  draftNumber: string | null;
  clientUuid: string | null;
}

/** The cart a till keeps in local storage so that a reload, a crash or a hidden window loses nothing. */
export interface ActiveCartSnapshot {
  items: CartLine[];
  selectedClient: TillClient | null;
  discount: number;
  discountType: 'fixed' | 'percent';
  rounding: 'down' | 'up' | null;
  notes: string;
  internalNote: string;
  miscellaneousAmount: number | null;
  openedAt: string | null;
  mode?: TillMode;
  savedAt: number;
  hold: SavedHold;
}

export const EMPTY_HOLD: SavedHold = {
  localId: null, serverId: null, serverSeenAt: null, serverRev: null, kind: 'held', draftNumber: null, clientUuid: null,
};

/** No lines and no miscellaneous amount. */
export function isEmptySnapshot(s: Pick<ActiveCartSnapshot, 'items' | 'miscellaneousAmount'>): boolean {
  return s.items.length === 0 && !s.miscellaneousAmount;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const id = (v: unknown): string | number | null => (typeof v === 'string' && v !== '') || (typeof v === 'number' && Number.isFinite(v)) ? v : null;
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const textOrNull = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);

function readLine(v: unknown): CartLine | null {
  if (!isRecord(v)) return null;
  const quantity = num(v['quantity']);
  const price = num(v['price']);
  if (quantity === null || price === null) return null;
  const line: CartLine = {
    ...(v as unknown as CartLine),
    product_name: text(v['product_name']), unit_name: text(v['unit_name']), conversion_factor: num(v['conversion_factor']) ?? 1,
    quantity, price, total_price: num(v['total_price']) ?? 0, is_checked: v['is_checked'] === true,
  };
  const product = id(v['product']);
  if (product === null) delete line.product;
  else line.product = product;
  return line;
}

function readHold(v: unknown): SavedHold {
  if (!isRecord(v)) return { ...EMPTY_HOLD };
  return {
    localId: num(v['localId']), serverId: id(v['serverId']), serverSeenAt: textOrNull(v['serverSeenAt']), serverRev: num(v['serverRev']),
    kind: v['kind'] === 'draft' ? 'draft' : 'held', draftNumber: v['draftNumber'] === null || v['draftNumber'] === undefined ? null : String(v['draftNumber']),
    clientUuid: textOrNull(v['clientUuid']),
  };
}

function readClient(v: unknown): TillClient | null {
  if (!isRecord(v)) return null;
  const clientId = id(v['id']);
  if (clientId === null) return null;
  return { ...(v as unknown as TillClient), id: clientId, name: text(v['name']) };
}

/** Reads a stored snapshot; anything that is not one (bad JSON, no item list) is null, never a throw. */
export function readSnapshot(raw: string | null): ActiveCartSnapshot | null {
  if (!raw) return null;
  let v: unknown;
  try {
    v = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!isRecord(v) || !Array.isArray(v['items'])) return null;
  const rounding = v['rounding'];
  const mode = v['mode'];
  return {
    items: v['items'].map(readLine).filter((l): l is CartLine => l !== null),
    selectedClient: readClient(v['selectedClient']),
    discount: num(v['discount']) ?? 0,
    discountType: v['discountType'] === 'percent' ? 'percent' : 'fixed',
    rounding: rounding === 'down' || rounding === 'up' ? rounding : null,
    notes: text(v['notes']),
    internalNote: text(v['internalNote']),
    miscellaneousAmount: num(v['miscellaneousAmount']),
    openedAt: textOrNull(v['openedAt']),
    ...(mode === 'classic' || mode === 'supermarket' ? { mode } : {}),
    savedAt: num(v['savedAt']) ?? 0,
    hold: readHold(v['hold']),
  };
}
