import { describe, expect, it } from 'vitest';
import { KeyValueStore } from '../../core/storage/web-storage';
import { ChatOutbox, OUTBOX_KEY, OutboxDeps } from './chat-outbox';
import { OutboxItem } from './chat-types';

function memoryStore(): KeyValueStore {
  const m = new Map<string, string>();
  return { get: (k) => m.get(k) ?? null, set: (k, v) => void m.set(k, v), remove: (k) => void m.delete(k), keys: () => [...m.keys()] };
}

/** A lock shared by "tabs" of one store, as Web Locks are. */
function sharedLock() {
  let tail = Promise.resolve();
  return <T>(fn: () => Promise<T>) => {
    const run = tail.then(fn);
    tail = run.then(() => undefined, () => undefined);
    return run;
  };
}

function outbox(over: Partial<OutboxDeps> = {}, store = memoryStore(), lock = sharedLock()) {
  let n = 0;
  const sent: string[] = [];
  let user: string | null = '2';
  let online = true;
  const box = new ChatOutbox({
    store, key: () => OUTBOX_KEY, userId: () => user, online: () => online, lock,
    send: async (i) => { sent.push(`${i.user_id}:${i.body}`); return { id: 1 }; },
    uuid: () => `id-${++n}`, ...over,
  });
  return { box, sent, store, setUser: (u: string | null) => (user = u), setOnline: (o: boolean) => (online = o) };
}

describe('chat outbox', () => {
  it.each<[unknown, string, string | null]>([
    [{ status: 400, error: { detail: 'ممنوع' } }, 'failed', 'ممنوع'],
    [{ status: 503 }, 'pending', 'بانتظار عودة الاتصال'],
    [{ status: 0 }, 'pending', 'بانتظار عودة الاتصال'],
    [new Error('قطع'), 'pending', 'قطع'],
  ])('a send failing with %j leaves the item %s', async (failure, status, error) => {
    const { box, setOnline } = outbox({ send: () => Promise.reject(failure) });
    setOnline(false);
    box.enqueue({ channel: 'room', target_id: '1', body: 'x' });
    setOnline(true);
    await box.flush();
    expect(box.items()).toMatchObject([{ status, error, retry_count: 1 }]);
  });

  it('sends and removes; an empty outbox leaves no key; the same client id is one item', async () => {
    const { box, sent, store } = outbox();
    const a = box.enqueue({ channel: 'room', target_id: '1', body: 'أ', client_msg_id: 'c1' });
    expect(box.enqueue({ channel: 'room', target_id: '1', body: 'other', client_msg_id: 'c1' })).toEqual(a);
    await box.flush();
    expect(sent).toEqual(['2:أ']);
    expect(store.get(OUTBOX_KEY)).toBeNull();
  });

  it('sends only the signed-in user\'s items; another user\'s wait for them', async () => {
    const t = outbox();
    t.setOnline(false);
    t.box.enqueue({ channel: 'room', target_id: '1', body: 'من ليلى' });
    t.setUser('1');
    t.box.enqueue({ channel: 'room', target_id: '1', body: 'من سامر' });
    t.setOnline(true);
    await t.box.flush();
    expect(t.sent).toEqual(['1:من سامر']);
    expect(t.box.items().map((i) => i.user_id)).toEqual(['2']);
    t.setUser('2');
    await t.box.flush();
    expect(t.sent).toEqual(['1:من سامر', '2:من ليلى']);
  });

  it('two tabs flushing one store send each item once', async () => {
    const store = memoryStore();
    const lock = sharedLock();
    const sent: string[] = [];
    const send = async (i: OutboxItem) => { sent.push(i.client_msg_id); await new Promise((r) => setTimeout(r, 5)); return {}; };
    const a = outbox({ send }, store, lock);
    const b = outbox({ send }, store, lock);
    a.setOnline(false);
    a.box.enqueue({ channel: 'room', target_id: '1', body: '1', client_msg_id: 'm1' });
    a.box.enqueue({ channel: 'room', target_id: '1', body: '2', client_msg_id: 'm2' });
    a.setOnline(true);
    await Promise.all([a.box.flush(), b.box.flush()]);
    expect(sent).toEqual(['m1', 'm2']);
  });

  it('an item queued during a flush goes in a second run, not at the next reconnection', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const sent: string[] = [];
    const t = outbox({ send: async (i) => { sent.push(i.body); if (i.body === 'first') await gate; return {}; } });
    t.box.enqueue({ channel: 'room', target_id: '1', body: 'first' });
    const flushing = t.box.flush();
    // Taken while "first" is being sent; stored as pending, flush asked again.
    t.box.enqueue({ channel: 'room', target_id: '1', body: 'second' });
    release();
    await flushing;
    expect(sent).toEqual(['first', 'second']);
    expect(t.box.items()).toEqual([]);
  });

  it('an unknown channel fails for good; "sending" left by a closed page is pending again; retry clears the error', async () => {
    const store = memoryStore();
    const stale: Partial<OutboxItem>[] = [
      { client_msg_id: 'x', channel: 'fax' as never, target_id: '1', body: 'x', status: 'pending', retry_count: 0, user_id: '2' },
      { client_msg_id: 'y', channel: 'room', target_id: '1', body: 'y', status: 'sending', retry_count: 0, user_id: '2' },
    ];
    store.set(OUTBOX_KEY, JSON.stringify(stale));
    let fail = true;
    const t = outbox({ send: async () => { if (fail) throw { status: 400 }; return {}; } }, store);
    t.box.recover();
    await t.box.flush();
    expect(t.box.items().map((i) => [i.client_msg_id, i.status, i.error])).toEqual([['x', 'failed', 'قناة غير مدعومة'], ['y', 'failed', 'رفض الخادم الإرسال']]);
    fail = false;
    await t.box.retry('y');
    expect(t.box.items().map((i) => i.client_msg_id)).toEqual(['x']);
  });

  it('reconciling drops items the server already has', () => {
    const t = outbox();
    t.setOnline(false);
    t.box.enqueue({ channel: 'room', target_id: '1', body: 'a', client_msg_id: 'a' });
    t.box.enqueue({ channel: 'room', target_id: '1', body: 'b', client_msg_id: 'b' });
    t.box.reconcile(new Set(['a']));
    expect(t.box.itemsFor('room', '1').map((i) => i.client_msg_id)).toEqual(['b']);
  });
});
