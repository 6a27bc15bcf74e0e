import { Injectable, inject, signal } from '@angular/core';
import { ShopHostService } from '../../core/session/shop-host.service';
import { ChatContext, Rec } from './chat-context';
import { ChatSocketClient, SocketLike } from './chat-socket-client';
import { SocketStatus } from './chat-types';

/** The chat's one live connection to the server and its state. */
@Injectable({ providedIn: 'root' })
export class ChatSocket {
  private readonly ctx = inject(ChatContext);
  private readonly host = inject(ShopHostService);
  private client: ChatSocketClient | null = null;

  readonly wsStatus = signal<SocketStatus>('disconnected');

  /** Connects unless connected; false when it already was. */
  connect(on: { frame: (f: { type: string } & Rec) => void; poll: () => void }): boolean {
    if (this.client) return false;
    const client = new ChatSocketClient({
      ticket: () => this.ctx.post<Rec>('chat/ws-ticket/', {}).then((r) => (typeof r?.['ticket'] === 'string' ? r['ticket'] : null)),
      origin: () => this.host.wsOrigin(),
      open: (url) => new WebSocket(url) as unknown as SocketLike,
      browserOffline: () => globalThis.navigator?.onLine === false,
      onFrame: on.frame,
      onStatus: (s) => this.wsStatus.set(s),
      poll: on.poll,
    });
    this.client = client;
    void client.connect();
    return true;
  }

  stop(): void {
    this.client?.destroy();
    this.client = null;
  }

  /** The server is reachable again. */
  reachable(): void {
    this.client?.reachable();
  }

  /** Sends a frame over the connection; false when there is none to send it on. */
  send(frame: Rec): boolean {
    return !!this.client?.send(frame);
  }
}
