import { reconnectDelayMs } from './chat-rules';
import { SocketStatus } from './chat-types';

export const PING_MS = 25_000;
export const POLL_MS = 15_000;
/** Close codes after which the server refused this user: no reconnection. */
export const AUTH_CLOSE_CODES: ReadonlySet<number> = new Set([4401, 4403, 4404]);

export interface SocketLike {
  readonly readyState: number;
  onopen: ((e: unknown) => void) | null;
  onclose: ((e: { code: number }) => void) | null;
  onmessage: ((e: { data: unknown }) => void) | null;
  send(data: string): void;
  close(code?: number, reason?: string): void;
}

export interface SocketClientDeps {
  /** A fresh single-use ticket, or null. */
  ticket: () => Promise<string | null>;
  /** The live feed's origin ("ws://host" or "wss://host"). */
  origin: () => string;
  open: (url: string) => SocketLike;
  browserOffline: () => boolean;
  onFrame: (frame: { type: string } & Record<string, unknown>) => void;
  onStatus: (status: SocketStatus) => void;
  /** Refreshes what the socket would have brought (fallback polling). */
  poll: () => void;
  onAuthRefused?: (code: number) => void;
  random?: () => number;
  timers?: { set: (fn: () => void, ms: number) => unknown; clear: (h: unknown) => void; every: (fn: () => void, ms: number) => unknown; stop: (h: unknown) => void };
}

const OPEN = 1;
const CONNECTING = 0;

/** The chat's socket: a ticket per connection, a ping every 25 s, back-off with jitter, and polling while it is down. */
export class ChatSocketClient {
  private socket: SocketLike | null = null;
  private attempts = 0;
  private opening = false;
  private destroyed = false;
  /** The server refused this user; only a new client (a new sign-in) connects again. */
  private refused = false;
  private reconnectTimer: unknown = null;
  private pingTimer: unknown = null;
  private pollTimer: unknown = null;
  private readonly timers;

  constructor(private readonly deps: SocketClientDeps) {
    this.timers = deps.timers ?? {
      set: (fn: () => void, ms: number) => setTimeout(fn, ms),
      clear: (h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>),
      every: (fn: () => void, ms: number) => setInterval(fn, ms),
      stop: (h: unknown) => clearInterval(h as ReturnType<typeof setInterval>),
    };
  }

  get connected(): boolean {
    return this.socket?.readyState === OPEN;
  }

  async connect(): Promise<void> {
    if (this.destroyed || this.refused || this.opening) return;
    if (this.socket && (this.socket.readyState === OPEN || this.socket.readyState === CONNECTING)) return;
    if (this.deps.browserOffline()) {
      this.deps.onStatus('disconnected');
      return;
    }
    this.opening = true;
    this.clearReconnect();
    this.deps.onStatus('connecting');
    let ticket: string | null = null;
    try {
      ticket = await this.deps.ticket();
    } catch {
      ticket = null;
    }
    if (this.destroyed) {
      this.opening = false;
      return;
    }
    const origin = this.deps.origin();
    let socket: SocketLike | null = null;
    if (ticket && origin) {
      try {
        socket = this.deps.open(`${origin.replace(/\/+$/, '')}/ws/chat/?ticket=${encodeURIComponent(ticket)}`);
      } catch {
        socket = null;
      }
    }
    this.opening = false;
    if (!socket) {
      this.deps.onStatus('disconnected');
      this.startPolling();
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (this.socket !== socket) return;
      this.attempts = 0;
      this.stopPolling();
      this.deps.onStatus('connected');
      this.stopPing();
      this.pingTimer = this.timers.every(() => this.send({ type: 'ping' }), PING_MS);
    };
    socket.onmessage = (e) => {
      if (this.socket !== socket) return;
      const frame = parseFrame(e.data);
      if (frame) this.deps.onFrame(frame);
    };
    socket.onclose = (e) => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.stopPing();
      this.deps.onStatus('disconnected');
      if (AUTH_CLOSE_CODES.has(e.code)) {
        this.refused = true;
        this.deps.onAuthRefused?.(e.code);
        return;
      }
      this.startPolling();
      this.scheduleReconnect();
    };
  }

  /** The server can be reached again: a disconnected client connects at once with a fresh count. */
  reachable(): void {
    if (this.destroyed || this.refused || this.connected || this.opening) return;
    this.attempts = 0;
    this.clearReconnect();
    void this.connect();
  }

  send(frame: Record<string, unknown>): boolean {
    if (this.socket?.readyState !== OPEN) return false;
    try {
      this.socket.send(JSON.stringify(frame));
      return true;
    } catch {
      return false;
    }
  }

  destroy(): void {
    this.destroyed = true;
    this.clearReconnect();
    this.stopPing();
    this.stopPolling();
    const s = this.socket;
    this.socket = null;
    try { s?.close(1000, 'Normal closure'); } catch { /* already closed */ }
    this.deps.onStatus('disconnected');
  }

  private scheduleReconnect(): void {
    if (this.destroyed || this.deps.browserOffline()) return;
    this.clearReconnect();
    const delay = reconnectDelayMs(this.attempts++, (this.deps.random ?? Math.random)());
    this.reconnectTimer = this.timers.set(() => {
      this.reconnectTimer = null;
      void this.connect();
    }, delay);
  }

  private clearReconnect(): void {
    if (this.reconnectTimer !== null) this.timers.clear(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  private startPolling(): void {
    if (this.pollTimer !== null || this.destroyed) return;
    this.pollTimer = this.timers.every(() => {
      if (!this.connected) this.deps.poll();
    }, POLL_MS);
  }

  private stopPolling(): void {
    if (this.pollTimer !== null) this.timers.stop(this.pollTimer);
    this.pollTimer = null;
  }

  private stopPing(): void {
    if (this.pingTimer !== null) this.timers.stop(this.pingTimer);
    this.pingTimer = null;
  }
}

/** A frame: a JSON object with a text `type`; anything else is null. */
export function parseFrame(data: unknown): ({ type: string } & Record<string, unknown>) | null {
  if (typeof data !== 'string') return null;
  try {
    const v = JSON.parse(data);
    return v && typeof v === 'object' && !Array.isArray(v) && typeof v.type === 'string' ? v : null;
  } catch {
    return null;
  }
}
