import { Injectable, inject, signal } from '@angular/core';
import { ReachabilityService } from '../../core/session/reachability.service';
import { shopScopedKey } from '../../core/session/shop-host';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { uuidV4 } from '../../offline/queue/uuid';
import { ChatContext } from './chat-context';
import { ChatOutbox, OUTBOX_KEY } from './chat-outbox';
import { OutboxChannel, OutboxItem } from './chat-types';

/** The one outbox of this device's unsent room and support texts, shared by every tab. */
@Injectable({ providedIn: 'root' })
export class ChatOutboxService {
  private readonly ctx = inject(ChatContext);
  private readonly reach = inject(ReachabilityService);
  private readonly store = inject(LOCAL_STORE);
  private readonly receivers = new Map<OutboxChannel, (message: object) => void>();

  readonly items = signal<OutboxItem[]>([]);

  readonly queue = new ChatOutbox({
    store: this.store,
    key: () => shopScopedKey(OUTBOX_KEY, this.store),
    userId: () => this.ctx.me(),
    online: () => this.reach.isOnline(),
    lock: (fn) => {
      const locks = globalThis.navigator?.locks;
      const name = shopScopedKey('kesto_chat_outbox_flush', this.store);
      return locks ? (locks.request(name, fn) as Promise<Awaited<ReturnType<typeof fn>>>) : fn();
    },
    send: (item) => this.sendItem(item),
    sent: (item, message) => {
      if (message && typeof message === 'object') this.receivers.get(item.channel)?.(message);
    },
    changed: (items) => this.items.set(items),
    uuid: uuidV4,
  });

  constructor() {
    this.items.set(this.queue.items());
    // Another tab changed the outbox.
    globalThis.addEventListener?.('storage', (e: StorageEvent) => {
      if (e.key === shopScopedKey(OUTBOX_KEY, this.store)) this.items.set(this.queue.items());
    });
  }

  /** Where the server's copy of a sent text of this channel goes. */
  receive(channel: OutboxChannel, to: (message: object) => void): void {
    this.receivers.set(channel, to);
  }

  /** Takes up what a closed tab left half-sent. */
  recover(): void {
    this.queue.recover();
    this.items.set(this.queue.items());
  }

  private sendItem(item: OutboxItem): Promise<unknown> {
    if (item.channel === 'support') return this.ctx.post(`chat/support/threads/${encodeURIComponent(item.target_id)}/messages/`, { body: item.body, client_uuid: item.client_msg_id });
    return this.ctx.post(`chat/rooms/${encodeURIComponent(item.target_id)}/messages/`, {
      kind: item.kind, body: item.body, client_uuid: item.client_msg_id, client_msg_id: item.client_msg_id,
      ...(item.entity_type ? { entity_type: item.entity_type, entity_id: item.entity_id } : {}),
      ...(item.reply_to_id ? { reply_to: item.reply_to_id } : {}),
      ...(item.mentions.length ? { mentioned_user_ids: item.mentions } : {}),
    });
  }
}
