import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { afterPaintWithin } from '../../core/after-paint';
import { MoneyDecimals, fromNumber, moneyToNumber } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { isDesktop } from '../../core/platform/desktop-mode';
import { SHOP_HOST_KEY, shopKeyFor } from '../../core/session/shop-host';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { CartLine } from '../../domain/cart/cart-line';
import { CartTotals } from '../../domain/cart/cart-totals';
import { COMPLETED_SHOW_MS, DEFAULT_STORE_NAME, DisplayItem, DisplayState, completedExpired, hostScope, idleState, normaliseState } from './display-state';

export const DISPLAY_CHANNEL = 'kesto_customer_display::';
export const DISPLAY_STATE_KEY = 'kesto_customer_display_state::';
export const DISPLAY_WINDOW = 'kesto_customer_display';
const HEARTBEAT_MS = 5_000;
const DROP_AFTER_MS = 18_000;
/** A cart change reaches the displays after the till's frame has painted, or after this long when the till draws no frames (hidden). */
const CART_WRITE_LATEST_MS = 250;

type Message =
  | { type: 'HELLO' | 'HEARTBEAT' | 'REQUEST_STATE' | 'BYE'; senderId?: string }
  | { type: 'STATE'; state: unknown };

export interface DisplayCart {
  lines: readonly CartLine[];
  activeIndex: number;
  miscellaneousAmount: number | null;
  totals: CartTotals;
  decimals: MoneyDecimals;
}

export interface DisplaySale {
  total: number;
  tendered: number;
  change: number;
  invoiceNumber: string;
}

/**
 * The customer display: the till publishes its cart and completed sales on a
 * broadcast channel and in local storage; display windows (any number, each
 * with its own id) follow either.
 */
@Injectable({ providedIn: 'root' })
export class CustomerDisplayService {
  private readonly store = inject(LOCAL_STORE);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);

  readonly state = signal<DisplayState>(idleState('', '', Date.now()));
  private readonly displays = signal(new Map<string, number>());
  readonly isDisplayConnected = computed(() => this.displays().size > 0);

  private channel: BroadcastChannel | null = null;
  private channelName = '';
  private sweep: ReturnType<typeof setInterval> | null = null;
  private backToIdle: ReturnType<typeof setTimeout> | null = null;
  private win: Window | null = null;
  private client: { id: string; stop: () => void } | null = null;
  private tendered: number | null = null;
  /** The cart published last and not written yet, with the cancel of its write. */
  private pendingCart: DisplayCart | null = null;
  private cancelCartWrite: (() => void) | null = null;

  constructor() {
    const stored = normaliseState(this.readStored());
    if (stored) this.state.set(stored);
    inject(DestroyRef).onDestroy(() => {
      this.cancelCartWrite?.();
      this.disconnectDisplayClient();
      this.stopTimers();
      this.channel?.close();
      this.channel = null;
    });
  }

  /** The shop's key on the desktop; in a browser the page's host. */
  scope(): string {
    if (isDesktop()) return shopKeyFor(this.store.get(SHOP_HOST_KEY));
    return hostScope(typeof location !== 'undefined' ? location.host : '');
  }

  private storageKey(): string {
    return DISPLAY_STATE_KEY + this.scope();
  }

  private readStored(): unknown {
    try {
      return JSON.parse(this.store.get(this.storageKey()) ?? 'null');
    } catch {
      return null;
    }
  }

  private open(): BroadcastChannel | null {
    const name = DISPLAY_CHANNEL + this.scope();
    if (this.channel && this.channelName === name) return this.channel;
    this.channel?.close();
    this.channel = null;
    if (typeof BroadcastChannel === 'undefined') return null;
    this.channel = new BroadcastChannel(name);
    this.channelName = name;
    this.channel.onmessage = (e: MessageEvent<Message>) => this.onMessage(e.data);
    return this.channel;
  }

  private post(message: Message): void {
    try {
      this.open()?.postMessage(message);
    } catch {
      /* a closed channel: storage still carries the state */
    }
  }

  private onMessage(m: Message): void {
    if (!m || typeof m !== 'object') return;
    if (m.type === 'STATE') {
      if (this.client) this.adopt(m.state);
      return;
    }
    if (this.client) return;
    const id = typeof m.senderId === 'string' ? m.senderId : '';
    this.writeCart();
    if (m.type === 'HELLO' || m.type === 'HEARTBEAT') {
      if (id) this.seen(id);
      if (m.type === 'HELLO') this.post({ type: 'STATE', state: this.state() });
    } else if (m.type === 'REQUEST_STATE') {
      this.post({ type: 'STATE', state: this.state() });
    } else if (m.type === 'BYE' && id) {
      const next = new Map(this.displays());
      next.delete(id);
      this.displays.set(next);
    }
  }

  private seen(id: string): void {
    this.displays.set(new Map(this.displays()).set(id, Date.now()));
    this.sweep ??= setInterval(() => {
      const now = Date.now();
      const next = new Map([...this.displays()].filter(([, at]) => now - at < DROP_AFTER_MS));
      if (next.size !== this.displays().size) this.displays.set(next);
      if (!next.size && this.sweep) {
        clearInterval(this.sweep);
        this.sweep = null;
      }
    }, HEARTBEAT_MS);
  }

  private commit(state: DisplayState): void {
    const s = normaliseState(state) ?? state;
    this.state.set(s);
    this.store.set(this.storageKey(), JSON.stringify(s));
    this.post({ type: 'STATE', state: s });
  }

  private shopIdle(decimals: MoneyDecimals = 2): DisplayState {
    const s = this.settings.settings();
    return idleState(String(s.name ?? ''), String(s.logo ?? ''), Date.now(), decimals);
  }

  // ---- till side ----

  /**
   * Shows the cart to the customer. The display's copy (storage and channel)
   * is written once the till has painted the change, the last cart of a burst
   * only; whatever reads or replaces the state first writes it.
   */
  publishCart(cart: DisplayCart): void {
    this.pendingCart = cart;
    if (this.cancelCartWrite) return;
    this.cancelCartWrite = afterPaintWithin(() => this.writeCart(), CART_WRITE_LATEST_MS);
  }

  /** Writes the cart published last, if it is not written yet. */
  private writeCart(): void {
    const cart = this.pendingCart;
    this.cancelCartWrite?.();
    this.cancelCartWrite = null;
    this.pendingCart = null;
    if (cart) this.showCart(cart);
  }

  private showCart(cart: DisplayCart): void {
    const d = cart.decimals;
    const units = (n: number) => moneyToNumber(fromNumber(n));
    const items: DisplayItem[] = cart.lines.map((l, i) => ({
      name: l.product_name, unitName: l.unit_name || 'حبة', quantity: l.quantity, unitPrice: units(l.price),
      totalPrice: units(l.total_price + (l.amount_adjustment ?? 0)), isActive: i === cart.activeIndex,
    }));
    if (cart.miscellaneousAmount) {
      items.push({ name: 'مبلغ إضافي / متفرقات', unitName: 'مبلغ', quantity: 1, unitPrice: cart.miscellaneousAmount, totalPrice: cart.miscellaneousAmount, isActive: cart.lines.length === 0 });
    }
    if (!items.length) {
      const now = this.state();
      if (now.mode === 'completed' && !completedExpired(now, Date.now())) return;
      const idle = this.shopIdle(d);
      if (now.mode === 'idle' && now.storeName === idle.storeName && now.storeLogoUrl === idle.storeLogoUrl) return;
      this.commit(idle);
      return;
    }
    this.cancelBackToIdle();
    const t = cart.totals;
    const s = this.settings.settings();
    this.commit({
      mode: 'cart', storeName: String(s.name ?? '') || DEFAULT_STORE_NAME, storeLogoUrl: String(s.logo ?? ''), items, itemsCount: items.length,
      subtotal: moneyToNumber(t.itemsPayable), discount: moneyToNumber(t.itemsPayable + t.chosenRoundingAmount - t.grandTotal),
      rounding: moneyToNumber(t.chosenRoundingAmount), grandTotal: moneyToNumber(t.grandTotal), decimals: d, completed: null, updatedAt: Date.now(),
    });
  }

  publishCompletedSale(sale: DisplaySale, decimals: MoneyDecimals): void {
    this.writeCart();
    const now = Date.now();
    this.cancelBackToIdle();
    this.commit({
      ...this.shopIdle(decimals), mode: 'completed', grandTotal: sale.total,
      completed: { total: sale.total, tendered: sale.tendered, change: sale.change, invoiceNumber: sale.invoiceNumber, completedAt: now }, updatedAt: now,
    });
    const shown = this.state();
    this.backToIdle = setTimeout(() => {
      this.backToIdle = null;
      this.writeCart();
      if (this.state() === shown) this.commit(this.shopIdle(decimals));
    }, COMPLETED_SHOW_MS);
  }

  /** The cash the customer handed over for the sale being completed. */
  noteTendered(amount: number | null): void {
    this.tendered = amount;
  }

  takeTendered(): number | null {
    const t = this.tendered;
    this.tendered = null;
    return t;
  }

  /** Focuses the display window, or opens it; a blocked window is told. */
  openCustomerDisplay(): void {
    this.writeCart();
    if (this.win && !this.win.closed) {
      this.win.focus();
      this.post({ type: 'STATE', state: this.state() });
      return;
    }
    this.open();
    const win = globalThis.open('/customer-display', DISPLAY_WINDOW, 'popup=yes,width=1024,height=768');
    if (!win) {
      this.notices.error('حظر المتصفح فتح نافذة شاشة الزبون', 'اسمح بالنوافذ المنبثقة لهذا الموقع من شريط العنوان ثم أعد المحاولة');
      return;
    }
    this.win = win;
  }

  /** Opens the channel so that displays already open find this till. */
  listen(): void {
    this.open();
  }

  // ---- display side ----

  private adopt(raw: unknown): void {
    const s = normaliseState(raw);
    if (!s) return;
    this.cancelBackToIdle();
    if (s.mode !== 'completed') {
      this.state.set(s);
      return;
    }
    const left = (s.completed?.completedAt ?? 0) + COMPLETED_SHOW_MS + 250 - Date.now();
    if (left <= 0) {
      this.state.set(idleState(s.storeName, s.storeLogoUrl, Date.now(), s.decimals));
      return;
    }
    this.state.set(s);
    this.backToIdle = setTimeout(() => {
      this.backToIdle = null;
      if (this.state() === s) this.state.set(idleState(s.storeName, s.storeLogoUrl, Date.now(), s.decimals));
    }, left);
  }

  connectDisplayClient(): void {
    if (this.client) return;
    const id = `cd-${Date.now()}-${Math.random().toString(36).slice(2, 8).padEnd(6, '0')}`;
    this.client = { id, stop: () => undefined };
    // A completed sale older than 6 s reads as the welcome.
    this.adopt(this.readStored() ?? this.state());
    this.post({ type: 'HELLO', senderId: id });
    this.post({ type: 'REQUEST_STATE', senderId: id });
    const beat = setInterval(() => this.post({ type: 'HEARTBEAT', senderId: id }), HEARTBEAT_MS);
    const bye = () => this.post({ type: 'BYE', senderId: id });
    const onStorage = (e: StorageEvent) => {
      if (e.key === this.storageKey() && e.newValue) {
        try {
          this.adopt(JSON.parse(e.newValue));
        } catch {
          /* not a state */
        }
      }
    };
    window.addEventListener('pagehide', bye);
    window.addEventListener('beforeunload', bye);
    window.addEventListener('storage', onStorage);
    this.client.stop = () => {
      clearInterval(beat);
      window.removeEventListener('pagehide', bye);
      window.removeEventListener('beforeunload', bye);
      window.removeEventListener('storage', onStorage);
      bye();
    };
  }

  disconnectDisplayClient(): void {
    this.client?.stop();
    this.client = null;
  }

  private cancelBackToIdle(): void {
    if (this.backToIdle) clearTimeout(this.backToIdle);
    this.backToIdle = null;
  }

  private stopTimers(): void {
    this.cancelBackToIdle();
    if (this.sweep) clearInterval(this.sweep);
    this.sweep = null;
  }
}
