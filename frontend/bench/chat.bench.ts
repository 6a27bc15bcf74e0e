// The chat's room at 5,000 messages taking a burst of 200 socket messages,
// against bare pushes of the same messages; and the outbox flushing 500
// stored items, against 500 plain sends of the same bodies, in the same run.
import { memoryStore } from '../src/app/core/storage/web-storage';
import { ChatOutbox, OUTBOX_KEY } from '../src/app/domain/chat/chat-outbox';
import { parseFrame } from '../src/app/domain/chat/chat-socket-client';
import { previewText, withMessage } from '../src/app/domain/chat/chat-rules';
import { ChatMessage } from '../src/app/domain/chat/chat-types';
import { time, timeAsync } from './timing';

const msg = (i: number): ChatMessage => ({
  id: i, room_id: 1, seq: i, client_msg_id: `c-${i}`, client_uuid: `c-${i}`, sender_id: i % 3, sender_name: 'ليلى الكاشير', kind: 'text',
  body: `رسالة رقم ${i} عن جرد الرفوف والأصناف الناقصة`, created_at: new Date(1_700_000_000_000 + i * 1000).toISOString(),
});
const room = Array.from({ length: 5000 }, (_, i) => msg(i + 1));
const frames = Array.from({ length: 200 }, (_, i) => JSON.stringify({ type: 'room.message', room_id: 1, message: msg(5001 + i) }));
let sink = 0;

const room_ms = [
  time('bare push of 200 parsed messages (baseline)', () => {
    const list = [...room];
    for (const f of frames) list.push(JSON.parse(f).message);
    sink += list.length;
  }, 10),
  time('200 frames: parse, append once by id and client id, preview', () => {
    let list: ChatMessage[] = room;
    for (const f of frames) {
      const frame = parseFrame(f);
      const m = frame?.['message'] as ChatMessage;
      list = withMessage(list, m);
      sink += previewText(m.kind, m.body).length;
    }
    sink += list.length;
  }, 10),
];

const bodies = Array.from({ length: 500 }, (_, i) => ({ body: `رسالة ${i}`, client_uuid: `u-${i}` }));
const send = (body: unknown) => Promise.resolve({ id: 1, body });

async function flushOutbox(): Promise<void> {
  const store = memoryStore();
  let online = false;
  let n = 0;
  const box = new ChatOutbox({
    store, key: () => OUTBOX_KEY, userId: () => '2', online: () => online, lock: (fn) => fn(), send: (item) => send(item.body), uuid: () => `id-${n++}`,
  });
  for (const b of bodies) box.enqueue({ channel: 'room', target_id: '1', body: b.body });
  online = true;
  await box.flush();
  sink += box.items().length === 0 ? 1 : 0;
}

const outbox_ms = [
  await timeAsync('500 plain sends (baseline)', async () => { for (const b of bodies) sink += (await send(b)).id; }, 3),
  await timeAsync('outbox flush of 500 stored items (the stored list written at each step)', flushOutbox, 3),
];

console.log(JSON.stringify({ room_messages: room.length, frames: frames.length, room_ms, outbox_items: bodies.length, outbox_ms, sink: sink > 0 }, null, 2));
