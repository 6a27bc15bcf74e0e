import { describe, expect, it } from 'vitest';
import { ChatSocketClient, SocketLike, parseFrame } from './chat-socket-client';

class FakeSocket implements SocketLike {
  readyState = 0;
  onopen: ((e: unknown) => void) | null = null;
  onclose: ((e: { code: number }) => void) | null = null;
  onmessage: ((e: { data: unknown }) => void) | null = null;
  sent: string[] = [];
  constructor(readonly url: string) {}
  send(d: string) { this.sent.push(d); }
  close() { this.readyState = 3; }
  opened() { this.readyState = 1; this.onopen?.({}); }
  closed(code: number) { this.readyState = 3; this.onclose?.({ code }); }
}

function client() {
  const timers: { fn: () => void; ms: number; repeat: boolean; id: number }[] = [];
  let id = 0;
  const sockets: FakeSocket[] = [];
  const polls: number[] = [];
  const statuses: string[] = [];
  let tickets = 0;
  const c = new ChatSocketClient({
    ticket: async () => `t ${++tickets}`,
    origin: () => 'ws://127.0.0.1:9',
    open: (url) => { const s = new FakeSocket(url); sockets.push(s); return s; },
    browserOffline: () => false,
    onFrame: () => undefined,
    onStatus: (s) => statuses.push(s),
    poll: () => polls.push(1),
    random: () => 0,
    timers: {
      set: (fn, ms) => { timers.push({ fn, ms, repeat: false, id: ++id }); return id; },
      clear: (h) => { const i = timers.findIndex((t) => t.id === h); if (i >= 0) timers.splice(i, 1); },
      every: (fn, ms) => { timers.push({ fn, ms, repeat: true, id: ++id }); return id; },
      stop: (h) => { const i = timers.findIndex((t) => t.id === h); if (i >= 0) timers.splice(i, 1); },
    },
  });
  const runReconnect = async () => {
    const t = timers.find((x) => !x.repeat)!;
    timers.splice(timers.indexOf(t), 1);
    t.fn();
    await Promise.resolve();
    await Promise.resolve();
    return t.ms;
  };
  return { c, sockets, timers, polls, statuses, runReconnect };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('chat socket client', () => {
  it('connects with a fresh encoded ticket each time and pings every 25 s once open', async () => {
    const t = client();
    await t.c.connect();
    expect(t.sockets[0].url).toBe('ws://127.0.0.1:9/ws/chat/?ticket=t%201');
    t.sockets[0].opened();
    expect(t.statuses.at(-1)).toBe('connected');
    const ping = t.timers.find((x) => x.repeat && x.ms === 25_000)!;
    ping.fn();
    expect(t.sockets[0].sent).toEqual(['{"type":"ping"}']);
  });

  it('after 1006 reconnects after 1.5 s, 2.4 s, 3.84 s and polls meanwhile; an open resets the count', async () => {
    const t = client();
    await t.c.connect();
    const delays: number[] = [];
    for (let i = 0; i < 3; i++) {
      t.sockets.at(-1)!.closed(1006);
      delays.push(await t.runReconnect());
      await settle();
    }
    expect(delays).toEqual([1500, 2400, 3840]);
    expect(t.sockets.map((s) => s.url.slice(-1))).toEqual(['1', '2', '3', '4']);
    expect(t.timers.some((x) => x.repeat && x.ms === 15_000)).toBe(true);
    t.sockets.at(-1)!.opened();
    expect(t.timers.some((x) => x.repeat && x.ms === 15_000)).toBe(false);
    t.sockets.at(-1)!.closed(1006);
    expect(await t.runReconnect()).toBe(1500);
  });

  it.each([4401, 4403, 4404])('a close with %i stays closed, also when the server is reachable again', async (code) => {
    const t = client();
    await t.c.connect();
    t.sockets[0].closed(code);
    expect(t.timers).toEqual([]);
    expect(t.statuses.at(-1)).toBe('disconnected');
    t.c.reachable();
    await t.c.connect();
    await settle();
    expect(t.sockets).toHaveLength(1);
  });

  it('a client that is reachable again after 1006 connects at once', async () => {
    const t = client();
    await t.c.connect();
    t.sockets[0].closed(1006);
    t.c.reachable();
    await settle();
    expect(t.sockets.map((s) => s.url.slice(-1))).toEqual(['1', '2']);
  });

  it.each<[unknown, boolean]>([['{"type":"typing","room_id":1}', true], ['{"type":5}', false], ['[]', false], ['nope', false], ['null', false], [7, false]])(
    'frame %j is taken: %s', (raw, ok) => {
      expect(parseFrame(raw) !== null).toBe(ok);
    });
});
