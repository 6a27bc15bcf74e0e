/** One change announced on the live feed. */
export interface FeedEvent {
  action: string;
  model: string;
  id: string;
  at: number;
}

export const FEED_PATH = 'ws/sync/';
/** The server closes with this code when the shop has no feed; no reconnect then. */
export const FEED_CLOSE_NOT_FOUND = 4404;
export const FEED_DISCONNECT_GRACE_MS = 4_000;
const RECONNECT_BASE_MS = 1_500;
const RECONNECT_FACTOR = 1.5;
const RECONNECT_MAX_MS = 30_000;

export const SYNC_ACTIONS = ['created', 'updated', 'deleted'];
export const RESTAURANT_MODELS = ['TableOrder', 'KitchenTicket', 'Table', 'TableOrderItem', 'SelfOrderRequest'];

/** The wait before reconnect attempt `attempt` (0 for the first). */
export function reconnectDelayMs(attempt: number): number {
  return Math.min(RECONNECT_BASE_MS * RECONNECT_FACTOR ** attempt, RECONNECT_MAX_MS);
}

/** The feed's address: the shop's WebSocket origin, or in a browser the page's (or the API's) scheme and host. */
export function feedUrl(wsOrigin: string): string {
  return `${wsOrigin.replace(/\/+$/, '')}/${FEED_PATH}`;
}

/** A feed message (the event itself, or an object whose `message` is the event) as an event, or null. */
export function parseFeedMessage(data: unknown, now: number): FeedEvent | null {
  if (typeof data !== 'string') return null;
  let value: unknown;
  try { value = JSON.parse(data); } catch { return null; }
  if (typeof value !== 'object' || value === null) return null;
  const inner = (value as { message?: unknown }).message;
  const event = (typeof inner === 'object' && inner !== null ? inner : value) as Record<string, unknown>;
  const { model, action, id } = event;
  if (typeof model !== 'string' || typeof action !== 'string') return null;
  if (typeof id !== 'string' && typeof id !== 'number') return null;
  return { action, model, id: String(id), at: now };
}

export function isSyncEvent(e: FeedEvent): boolean {
  return SYNC_ACTIONS.includes(e.action) && !!e.model && e.id !== '';
}
