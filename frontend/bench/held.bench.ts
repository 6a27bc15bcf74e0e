// The cart kept in local storage at 200 lines, and the held panel at 500
// rows, each against the plain work beneath it in the same run: saving is
// measured against a bare JSON.stringify plus setItem of the same cart, the
// defensive restore against a bare JSON.parse, building the panel's rows and
// a filter keystroke against a bare list of the same rows filtered by text.
import { memoryStore } from '../src/app/core/storage/web-storage';
import { ActiveCartSnapshot, EMPTY_HOLD, isEmptySnapshot, readSnapshot } from '../src/app/pos/active-cart/active-cart-snapshot';
import { CartLine } from '../src/app/domain/cart/cart-line';
import { heldSnapshotOf } from '../src/app/pos/drafts/till-snapshot';
import { LocalHeldInvoice } from '../src/app/pos/held/held-invoice.service';
import { filterViews, heldViews } from '../src/app/pos/held/held-rows';
import { time } from './timing';

const NAMES = ['حليب طازج', 'شاي أخضر', 'سكر أبيض ١ كغ', 'أرز بسمتي', 'جبنة نابلسية', 'زيت زيتون ١ لتر', 'قهوة', 'خبز عربي'];
const lines: CartLine[] = Array.from({ length: 200 }, (_, i) => ({
  product: i + 1, product_name: `${NAMES[i % NAMES.length]} ${i}`, unit_name: 'حبة', conversion_factor: 1, quantity: (i % 7) + 1,
  price: 0.335 + i, total_price: Math.round((0.335 + i) * ((i % 7) + 1) * 1000) / 1000, is_checked: i % 3 === 0, product_unit: i % 5 === 0 ? 900 + i : undefined,
}));
const cart: ActiveCartSnapshot = {
  items: lines, selectedClient: { id: 7, name: 'سارة النابلسي' }, discount: 1.5, discountType: 'fixed', rounding: null, notes: 'ملاحظة', internalNote: '',
  miscellaneousAmount: null, openedAt: new Date(0).toISOString(), mode: 'classic', savedAt: 1, hold: { ...EMPTY_HOLD, localId: 4 },
};
const KEY = 'kesto_pos_active_cart::web::2';
const store = memoryStore();
const raw = JSON.stringify(cart);
let sink = 0;

const cartFigures = [
  time('bare JSON.stringify + setItem (baseline)', () => { store.set(KEY, JSON.stringify(cart)); }, 50),
  time('active cart save (empty check + write)', () => { if (isEmptySnapshot(cart)) store.remove(KEY); else store.set(KEY, JSON.stringify(cart)); }, 50),
  time('bare JSON.parse (baseline)', () => { sink += (JSON.parse(raw) as ActiveCartSnapshot).items.length; }, 50),
  time('defensive restore', () => { sink += readSnapshot(raw)?.items.length ?? 0; }, 50),
  time('held snapshot of the cart', () => {
    sink += heldSnapshotOf({ lines, client: { id: 7, name: 'x' }, discount: 0, rounding: null, miscellaneousAmount: null, paymentType: 'cash', fundId: null,
      note: '', internalNote: '', recipient: '', grandTotal: 0, decimals: 3, clientUuid: 'u', createdAt: 0, now: 0 }).lines.length;
  }, 50),
];

const held: LocalHeldInvoice[] = Array.from({ length: 500 }, (_, i) => ({
  ...heldSnapshotOf({ lines: lines.slice(i % 50, (i % 50) + 4), client: i % 4 ? { id: i, name: `زبون ${i}` } : null, discount: 0, rounding: null,
    miscellaneousAmount: null, paymentType: 'cash', fundId: null, note: '', internalNote: '', recipient: '', grandTotal: 1000 * i, decimals: 2,
    clientUuid: `u${i}`, createdAt: i, now: i }),
  id: i + 1, kind: i % 5 ? 'held' : 'draft', auto: false,
}));
const ctx = { me: 2, localOnScreen: 3, serverOnScreen: null, now: Date.now() };
const views = heldViews(held, [], ctx);
const bare = held.map((h) => ({ id: h.id, text: `${h.client_name} ${h.lines.map((l) => l.product_name).join(' ')}` }));
const panelFigures = [
  time('bare list of the same rows (baseline)', () => { sink += held.map((h) => ({ id: h.id, text: `${h.client_name} ${h.lines.map((l) => l.product_name).join(' ')}` })).length; }, 20),
  time('panel rows (summaries, search text)', () => { sink += heldViews(held, [], ctx).length; }, 20),
  time('bare filter keystroke (baseline)', () => { sink += bare.filter((r) => r.text.includes('شاي')).length; }, 50),
  time('panel filter keystroke (normalised search)', () => { sink += filterViews(views, 'held', 'شاى').length; }, 50),
];

console.log(JSON.stringify({ cart_lines: lines.length, active_cart_ms: cartFigures, held_rows: held.length, held_panel_ms: panelFigures, sink: sink > 0 }, null, 2));
