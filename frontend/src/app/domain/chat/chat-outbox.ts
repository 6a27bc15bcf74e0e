import { KeyValueStore } from '../../core/storage/web-storage';
import { UNKNOWN_CHANNEL, outboxOutcome } from './chat-rules';
import { OutboxChannel, OutboxItem } from './chat-types';

export const OUTBOX_KEY = 'kesto_chat_outbox';

/** How an item goes to the server: resolves the server's message, rejects with {status, error: {detail}} or a network error. */
export type OutboxSender = (item: OutboxItem) => Promise<unknown>;

export interface OutboxDeps {
  store: KeyValueStore;
  /** The storage key (per shop on the desktop). */
  key: () => string;
  /** The signed-in user's id: a flush sends only that user's items. */
  userId: () => string | null;
  online: () => boolean;
  send: OutboxSender;
  /** Runs `fn` while holding a lock shared by the tabs of this shop (Web Locks). */
  lock: <T>(fn: () => Promise<T>) => Promise<T>;
  /** Told of each item sent, with the server's message. */
  sent?: (item: OutboxItem, message: unknown) => void;
  /** Told whenever the stored list changed. */
  changed?: (items: OutboxItem[]) => void;
  uuid: () => string;
  now?: () => Date;
}

export type NewOutboxItem = Pick<OutboxItem, 'channel' | 'target_id' | 'body'> & Partial<Pick<OutboxItem, 'client_msg_id' | 'kind' | 'entity_type' | 'entity_id' | 'reply_to_id' | 'mentions'>>;

const CHANNELS: readonly OutboxChannel[] = ['room', 'support'];

function readItems(raw: string | null): OutboxItem[] {
  if (!raw) return [];
  try {
    const list = JSON.parse(raw);
    return Array.isArray(list) ? list.filter((i) => i && typeof i.client_msg_id === 'string') : [];
  } catch {
    return [];
  }
}

/**
 * Unsent text messages of rooms and support threads, kept on the device so
 * that they survive a reload and go when the server is back. One flush at a
 * time across tabs (the lock), reading the stored list inside it; a flush
 * asked for meanwhile runs once more when the current one ends.
 */
export class ChatOutbox {
  private running: Promise<void> | null = null;
  private cache: { raw: string | null; items: OutboxItem[] } = { raw: null, items: [] };
  private again = false;

  constructor(private readonly deps: OutboxDeps) {}

  /** The stored list; parsed again only when the stored text changed (another tab wrote it). */
  items(): OutboxItem[] {
    const raw = this.deps.store.get(this.deps.key());
    if (raw !== this.cache.raw) this.cache = { raw, items: readItems(raw) };
    return [...this.cache.items];
  }

  /** Items of one room or thread written by the signed-in user. */
  itemsFor(channel: OutboxChannel, targetId: string): OutboxItem[] {
    const me = this.deps.userId();
    return this.items().filter((i) => i.channel === channel && i.target_id === targetId && i.user_id === me);
  }

  private save(items: OutboxItem[]): void {
    const key = this.deps.key();
    const raw = items.length === 0 ? null : JSON.stringify(items);
    if (raw === null) this.deps.store.remove(key);
    else this.deps.store.set(key, raw);
    this.cache = { raw, items: [...items] };
    this.deps.changed?.(items);
  }

  private update(id: string, patch: Partial<OutboxItem> | null): void {
    const items = this.items();
    const at = items.findIndex((i) => i.client_msg_id === id);
    if (at < 0) return;
    if (patch === null) items.splice(at, 1);
    else items[at] = { ...items[at], ...patch };
    this.save(items);
  }

  /** Adds an item (an item with the same client id is returned unchanged) and flushes. */
  enqueue(input: NewOutboxItem): OutboxItem {
    const user = this.deps.userId();
    if (!user) throw new Error('no signed-in user');
    const id = input.client_msg_id || this.deps.uuid();
    const had = this.items().find((i) => i.client_msg_id === id);
    if (had) return had;
    const item: OutboxItem = {
      client_msg_id: id, channel: input.channel, target_id: String(input.target_id), kind: input.kind || 'text', body: input.body,
      entity_type: input.entity_type ?? null, entity_id: input.entity_id ?? null, reply_to_id: input.reply_to_id ?? null, mentions: input.mentions ?? [],
      created_at: (this.deps.now?.() ?? new Date()).toISOString(), status: 'pending', retry_count: 0, error: null, user_id: user,
    };
    this.save([...this.items(), item]);
    void this.flush();
    return item;
  }

  /** At start: items left "sending" by a page that went away are pending again. */
  recover(): void {
    const items = this.items();
    if (items.some((i) => i.status === 'sending')) this.save(items.map((i) => (i.status === 'sending' ? { ...i, status: 'pending' } : i)));
  }

  retry(id: string): Promise<void> {
    this.update(id, { status: 'pending', error: null });
    return this.flush();
  }

  remove(id: string): void {
    this.update(id, null);
  }

  /** Drops the items the server already has (same client id as one of its messages). */
  reconcile(serverIds: ReadonlySet<string>): void {
    const items = this.items();
    const left = items.filter((i) => !serverIds.has(i.client_msg_id));
    if (left.length !== items.length) this.save(left);
  }

  /** Sends the signed-in user's pending items in order; resolves when this flush (and any asked for during it) ended. */
  flush(): Promise<void> {
    if (this.running) {
      this.again = true;
      return this.running;
    }
    const run = async () => {
      try {
        do {
          this.again = false;
          if (!this.deps.online()) return;
          await this.deps.lock(() => this.sendPending());
        } while (this.again);
      } finally {
        this.running = null;
      }
    };
    // Started on the next tick, so that `running` is set before the run can end.
    this.running = Promise.resolve().then(run);
    return this.running;
  }

  private async sendPending(): Promise<void> {
    for (;;) {
      const me = this.deps.userId();
      if (!me || !this.deps.online()) return;
      // Read inside the lock: another tab may have sent or added items.
      const item = this.items().find((i) => i.status === 'pending' && i.user_id === me);
      if (!item) return;
      if (!CHANNELS.includes(item.channel)) {
        this.update(item.client_msg_id, { status: 'failed', error: UNKNOWN_CHANNEL, retry_count: item.retry_count + 1 });
        continue;
      }
      this.update(item.client_msg_id, { status: 'sending' });
      try {
        const message = await this.deps.send(item);
        this.update(item.client_msg_id, null);
        this.deps.sent?.(item, message);
      } catch (e) {
        const err = e as { status?: number; error?: { detail?: unknown }; message?: string };
        const outcome = outboxOutcome(typeof err?.status === 'number' ? { status: err.status, detail: err.error?.detail } : { message: err?.message });
        this.update(item.client_msg_id, { status: outcome.status, error: outcome.error, retry_count: item.retry_count + 1 });
        // A server that cannot take messages now takes none of the next ones either.
        if (outcome.status === 'pending') return;
      }
    }
  }
}
