import { MoneyDecimals, isMoneyDecimals } from '../../core/money';

export const DEFAULT_STORE_NAME = 'المتجر';
export const COMPLETED_SHOW_MS = 6_000;

export interface DisplayItem {
  name: string;
  unitName: string;
  quantity: number;
  unitPrice: number;
  totalPrice: number;
  isActive: boolean;
}

export interface CompletedView {
  total: number;
  tendered: number;
  change: number;
  invoiceNumber: string;
  completedAt: number;
}

/** What the customer sees; amounts in units, written at `decimals` (the invoice's, not always two). */
export interface DisplayState {
  mode: 'idle' | 'cart' | 'completed';
  storeName: string;
  storeLogoUrl: string;
  items: DisplayItem[];
  itemsCount: number;
  subtotal: number;
  discount: number;
  rounding: number;
  grandTotal: number;
  decimals: MoneyDecimals;
  completed: CompletedView | null;
  updatedAt: number;
}

export function idleState(storeName: string, storeLogoUrl: string, now: number, decimals: MoneyDecimals = 2): DisplayState {
  return {
    mode: 'idle', storeName: storeName || DEFAULT_STORE_NAME, storeLogoUrl, items: [], itemsCount: 0, subtotal: 0, discount: 0, rounding: 0,
    grandTotal: 0, decimals, completed: null, updatedAt: now,
  };
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
/** An amount kept to thousandths (the finest a document has). */
const amount = (v: unknown): number => {
  const n = Number(v);
  return Number.isFinite(n) ? Math.round(n * 1000) / 1000 : 0;
};
const text = (v: unknown, fallback = ''): string => (typeof v === 'string' && v !== '' ? v : fallback);

/** Any received or stored value as a state the page can show; not one → null. */
export function normaliseState(v: unknown): DisplayState | null {
  if (!isRecord(v)) return null;
  const mode = v['mode'] === 'cart' || v['mode'] === 'completed' ? v['mode'] : 'idle';
  const items = Array.isArray(v['items']) ? v['items'].filter(isRecord).map((i): DisplayItem => ({
    name: text(i['name']), unitName: text(i['unitName'], 'حبة'), quantity: Math.max(0, amount(i['quantity'])), unitPrice: amount(i['unitPrice']),
    totalPrice: amount(i['totalPrice']), isActive: i['isActive'] === true,
  })) : [];
  const c = v['completed'];
  const completed = isRecord(c) ? {
    total: amount(c['total']), tendered: amount(c['tendered']), change: amount(c['change']), invoiceNumber: text(c['invoiceNumber']),
    completedAt: Number(c['completedAt']) || 0,
  } : null;
  if (mode === 'completed' && !completed) return null;
  return {
    mode, storeName: text(v['storeName'], DEFAULT_STORE_NAME), storeLogoUrl: text(v['storeLogoUrl']), items,
    itemsCount: Number.isFinite(Number(v['itemsCount'])) ? Number(v['itemsCount']) : items.length,
    subtotal: amount(v['subtotal']), discount: amount(v['discount']), rounding: amount(v['rounding']), grandTotal: amount(v['grandTotal']),
    decimals: isMoneyDecimals(v['decimals']) ? v['decimals'] : 2, completed, updatedAt: Number(v['updatedAt']) || 0,
  };
}

/** A completed sale is shown for 6 s; after that the welcome. */
export function completedExpired(state: DisplayState, now: number): boolean {
  return state.mode === 'completed' && now - (state.completed?.completedAt ?? 0) >= COMPLETED_SHOW_MS;
}

/** "example.shop:8080" → "example_shop_8080"; nothing → "web". */
export function hostScope(host: string): string {
  const s = host.replace(/[^\p{L}\p{N}]+/gu, '_').toLowerCase();
  return s || 'web';
}
