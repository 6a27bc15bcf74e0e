import { DestroyRef, Injectable, effect, inject } from '@angular/core';
import { Observable, Subject, filter } from 'rxjs';
import { isDesktop } from '../platform/desktop-mode';
import {
  FEED_CLOSE_NOT_FOUND, FEED_DISCONNECT_GRACE_MS, FeedEvent, RESTAURANT_MODELS, feedUrl, isSyncEvent,
  parseFeedMessage, reconnectDelayMs,
} from './live-feed-rules';
import { ReachabilityService } from './reachability.service';
import { ShopHostService } from './shop-host.service';

const NORMAL_CLOSURE = 1000;

/** The shop's live change feed ("ws/sync/"), reconnecting while the server can be reached. */
@Injectable({ providedIn: 'root' })
export class LiveFeedService {
  private readonly host = inject(ShopHostService);
  private readonly reach = inject(ReachabilityService);
  private readonly events = new Subject<FeedEvent>();
  private socket: WebSocket | null = null;
  private attempt = 0;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private graceTimer: ReturnType<typeof setTimeout> | null = null;
  private connectedHost = '';
  /** Whether the application wants the feed (connected and not closed on purpose since). */
  private wanted = false;

  readonly events$: Observable<FeedEvent> = this.events.asObservable();
  readonly syncEvents$ = this.events$.pipe(filter(isSyncEvent));
  readonly onlineOrders$ = this.byModel('OnlineOrder');
  readonly sales$ = this.byModel('QuickSale');
  readonly products$ = this.byModel('Product');
  readonly clients$ = this.byModel('Client');
  readonly suppliers$ = this.byModel('Supplier');
  readonly funds$ = this.byModel('Fund');
  readonly restaurant$ = this.events$.pipe(filter((e) => RESTAURANT_MODELS.includes(e.model)));

  constructor() {
    // Waking up reopens a feed the application wants; going offline closes it without giving it up.
    const onOnline = () => { if (this.wanted) this.reconnect(); };
    const onOffline = () => this.close();
    const onVisible = () => { if (this.wanted && globalThis.document?.visibilityState === 'visible') this.reconnect(); };
    globalThis.addEventListener?.('online', onOnline);
    globalThis.addEventListener?.('offline', onOffline);
    globalThis.document?.addEventListener('visibilitychange', onVisible);
    // A change of shop moves the feed to the new shop.
    effect(() => {
      const host = this.host.host();
      if (this.socket && host !== this.connectedHost) this.reconnect();
    });
    inject(DestroyRef).onDestroy(() => {
      globalThis.removeEventListener?.('online', onOnline);
      globalThis.removeEventListener?.('offline', onOffline);
      globalThis.document?.removeEventListener('visibilitychange', onVisible);
      this.disconnect();
    });
  }

  /** Opens the feed unless it is open or opening. */
  connect(): void {
    this.wanted = true;
    if (globalThis.navigator?.onLine === false) return;
    if (isDesktop() && !this.host.isConfigured()) return;
    if (this.socket && (this.socket.readyState === WebSocket.OPEN || this.socket.readyState === WebSocket.CONNECTING)) return;
    const origin = this.host.wsOrigin();
    if (!origin || typeof WebSocket === 'undefined') return;
    this.clearReconnect();
    let socket: WebSocket;
    try {
      socket = new WebSocket(feedUrl(origin));
    } catch {
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    this.connectedHost = this.host.host();
    socket.onopen = () => {
      this.attempt = 0;
      if (this.graceTimer !== null) clearTimeout(this.graceTimer);
      this.graceTimer = null;
      this.reach.setRealtimeConnected(true);
    };
    socket.onmessage = (message) => {
      const event = parseFeedMessage(message.data, Date.now());
      if (event) this.events.next(event);
    };
    socket.onclose = (close) => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.graceTimer ??= setTimeout(() => {
        this.graceTimer = null;
        this.reach.setRealtimeConnected(false);
      }, FEED_DISCONNECT_GRACE_MS);
      if (close.code !== FEED_CLOSE_NOT_FOUND) this.scheduleReconnect();
    };
  }

  /** Closes the feed and opens it again with a fresh attempt count. */
  reconnect(): void {
    this.closeSocket();
    this.attempt = 0;
    this.connect();
  }

  /** Closes the feed for good (until the next connect). */
  disconnect(): void {
    this.wanted = false;
    this.close();
  }

  private close(): void {
    this.clearReconnect();
    this.closeSocket();
  }

  private scheduleReconnect(): void {
    if (globalThis.navigator?.onLine === false || this.reach.status() !== 'online') return;
    this.clearReconnect();
    const delay = reconnectDelayMs(this.attempt++);
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      this.connect();
    }, delay);
  }

  private closeSocket(): void {
    const socket = this.socket;
    this.socket = null;
    if (socket && socket.readyState !== WebSocket.CLOSED) {
      try { socket.close(NORMAL_CLOSURE, 'Normal closure'); } catch { /* already closing */ }
    }
    if (socket) this.reach.setRealtimeConnected(false);
  }

  private clearReconnect(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  private byModel(model: string): Observable<FeedEvent> {
    return this.events$.pipe(filter((e) => e.model === model));
  }
}
