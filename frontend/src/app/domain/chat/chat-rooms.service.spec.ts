import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { ShopHostService } from '../../core/session/shop-host.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { ChatLauncherService } from './chat-launcher.service';
import { ChatRoomsService } from './chat-rooms.service';
import { ChatSession } from './chat-session.service';
import { ChatMessage, ChatRoom } from './chat-types';

function setup() {
  const online = signal(true);
  const launcher = {
    drawerOpen: signal(false), isChatRoute: signal(false), combinedUnreadBadge: signal(0),
    canAccessInternalChat: signal(true), canAccessSupportChat: signal(false), canAccessCompanyChat: signal(false), canAccessAny: signal(true),
    showFloatingHead: vi.fn(), dismissFloatingHeadIfMatches: vi.fn(), openRoomInDrawer: vi.fn(),
  };
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(), provideHttpClientTesting(), provideRouter([]),
      { provide: LOCAL_STORE, useValue: memoryStore() },
      { provide: ReachabilityService, useValue: { isOnline: online, clockOffsetMs: signal(0) } },
      { provide: AuthService, useValue: { currentUser: signal({ id: 1, username: 'admin', full_name: 'سامر' }), signInEpoch: signal(1), getToken: () => 'offline-token-x', can: () => true } },
      { provide: StoreSettingsService, useValue: { settings: signal({ chatAllowEmployeeDm: true }) } },
      { provide: ShopHostService, useValue: { wsOrigin: () => '' } },
      { provide: ChatLauncherService, useValue: launcher },
    ],
  });
  TestBed.inject(ChatSession);
  const chat = TestBed.inject(ChatRoomsService);
  return { chat, launcher, online, http: TestBed.inject(HttpTestingController) };
}

const room = (id: number, extra: Partial<ChatRoom> = {}): ChatRoom => ({ id, kind: 'general', name: `r${id}`, last_message_seq: 3, last_read_seq: 3, unread_count: 0, ...extra });
const message = (roomId: number, sender: number, seq: number): ChatMessage =>
  ({ id: 100 + seq, room_id: roomId, seq, sender_id: sender, sender_name: 'ليلى', kind: 'text', body: 'مرحبا', created_at: '2026-01-01T10:00:00Z', client_msg_id: `c${seq}` });

describe('ChatRoomsService', () => {
  afterEach(() => TestBed.resetTestingModule());

  it('a muted room\'s message raises no head and no count; an own message neither; another room\'s both', () => {
    const { chat, launcher } = setup();
    chat.rooms.set([room(1, { is_muted: true }), room(2)]);
    chat.appendRoomMessage(message(1, 2, 4), true);
    chat.appendRoomMessage(message(2, 1, 4), true);
    expect(launcher.showFloatingHead).not.toHaveBeenCalled();
    expect(chat.rooms().map((r) => r.unread_count)).toEqual([0, 0]);
    chat.appendRoomMessage(message(2, 2, 5), true);
    expect(launcher.showFloatingHead).toHaveBeenCalledWith(expect.objectContaining({ key: 'room:2', kind: 'group', preview: 'مرحبا' }));
    expect(chat.rooms().map((r) => [r.unread_count, r.last_message_seq])).toEqual([[0, 4], [1, 5]]);
    TestBed.tick();
    expect(launcher.combinedUnreadBadge()).toBe(1);
  });

  it('the open, visible room shows a message once (the server\'s copy replaces the local one) and is read up to it', () => {
    const { chat, launcher, http } = setup();
    chat.rooms.set([room(2)]);
    chat.activeRoomId.set('2');
    launcher.drawerOpen.set(true);
    chat.appendRoomMessage(message(2, 2, 4), true);
    chat.appendRoomMessage({ ...message(2, 2, 4), id: 999 }, true);
    expect(chat.messages().map((m) => m.id)).toEqual([999]);
    expect(launcher.showFloatingHead).not.toHaveBeenCalled();
    expect(chat.rooms()[0].unread_count).toBe(0);
    const reads = http.match((r) => r.url.endsWith('chat/rooms/2/read/'));
    expect(reads.map((r) => r.request.body)).toEqual([{ last_read_seq: 4 }, { last_read_seq: 4 }]);
  });

  it('a text written offline shows at once as the user\'s and goes when the server is reachable again', async () => {
    const { chat, online, http } = setup();
    chat.rooms.set([room(2)]);
    chat.activeRoomId.set('2');
    online.set(false);
    TestBed.tick();
    chat.sendMessage('2', ' مرحبا ');
    expect(chat.messages()).toMatchObject([{ body: 'مرحبا', local: 'pending', sender_name: 'سامر' }]);
    await new Promise((r) => setTimeout(r, 0));
    http.expectNone((r) => r.url.endsWith('chat/rooms/2/messages/'));
    online.set(true);
    TestBed.tick();
    await new Promise((r) => setTimeout(r, 0));
    const req = http.expectOne((r) => r.method === 'POST' && r.url.endsWith('chat/rooms/2/messages/'));
    expect(req.request.body).toMatchObject({ kind: 'text', body: 'مرحبا' });
    expect(req.request.body.client_uuid).toBe(req.request.body.client_msg_id);
  });
});
