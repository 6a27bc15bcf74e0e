'use strict';

const crypto = require('node:crypto');
const { HttpError } = require('../http-util');
const { storeOf } = require('./jobs');
const { seedChat } = require('../chat-seed');
const { searchDocuments, documentCard, knownKind } = require('./document-search');
const { holds } = require('./users');

// The shop's internal and support chat: rooms, messages (JSON or multipart
// with a file), read marks, typing, pins, approvals, document threads,
// company rooms and support threads. Every change is also sent over the
// chat socket (chat-sockets.js) to the users it concerns.

const FILE_LIMIT = 10 * 1024 * 1024;
const VOICE_LIMIT = 5 * 1024 * 1024;
const ENTITY_LABELS = { sale: 'فاتورة بيع', purchase: 'فاتورة شراء', draft_sale: 'فاتورة معلّقة', client: 'زبون', supplier: 'مورّد', cheque: 'شيك', shift: 'وردية',
  stocktake: 'جرد مخزون', radar_alert: 'تنبيه رادار', online_order: 'طلب أونلاين', expense: 'مصروف' };

const str = (v) => (v === null || v === undefined ? '' : String(v));
const can = holds;
const nameOf = (user) => user?.full_name || user?.username || '';
const nowIso = (ctx) => new Date(ctx.server.clock.now()).toISOString();

/** The shop's chat state, seeded on first use after a reset. */
function chatOf(shop, server) {
  if (shop.chat) return shop.chat;
  const seed = seedChat(server.clock.now());
  const chat = { ...seed, messages: [], supportMessages: [], companyMessages: [], attachments: new Map(), tickets: new Map(), nextId: 100, seq: new Map() };
  shop.chat = chat;
  for (const m of [...seed.messages, ...seed.approvalMessages].sort((a, b) => a.created_at.localeCompare(b.created_at))) {
    addMessage(chat, shop, { kind: 'text', ...m });
  }
  for (const m of seed.supportMessages) addSupportMessage(chat, m);
  for (const m of seed.companyMessages) addCompanyMessage(chat, m);
  return chat;
}

const nextId = (chat) => ++chat.nextId;
function nextSeq(chat, key) {
  const n = (chat.seq.get(key) ?? 0) + 1;
  chat.seq.set(key, n);
  return n;
}

function addMessage(chat, shop, m) {
  const sender = shop.userById(m.sender_id);
  const message = {
    id: nextId(chat), room_id: m.room_id, seq: nextSeq(chat, `room:${m.room_id}`), client_msg_id: m.client_msg_id ?? crypto.randomUUID(),
    client_uuid: m.client_uuid ?? m.client_msg_id ?? null, sender_id: m.sender_id, sender_name: nameOf(sender), kind: m.kind ?? 'text', body: m.body ?? '',
    mentions: m.mentions ?? [], entity_type: m.entity_type ?? null, entity_id: m.entity_id ?? null, entity_card: m.entity_card ?? null,
    approval_id: m.approval_id ?? null, shift_handover: m.shift_handover ?? null, attachments: m.attachments ?? [], reply_to: m.reply_to ?? null,
    is_edited: false, is_deleted: false, created_at: m.created_at,
  };
  message.client_uuid ??= message.client_msg_id;
  chat.messages.push(message);
  return message;
}

function addSupportMessage(chat, m) {
  const message = { id: nextId(chat), seq: nextSeq(chat, `thread:${m.thread_id}`), client_msg_id: m.client_uuid ?? crypto.randomUUID(),
    client_uuid: m.client_uuid ?? null, attachments: [], is_internal_note: false, ...m };
  chat.supportMessages.push(message);
  return message;
}

function addCompanyMessage(chat, m) {
  const message = { id: nextId(chat), seq: nextSeq(chat, `company:${m.room_id}`), client_uuid: m.client_uuid ?? null, ...m };
  chat.companyMessages.push(message);
  return message;
}

function chatUser(ctx, code = 'chat.access') {
  const user = ctx.user();
  if (!can(user, code)) throw new HttpError(403, { detail: 'ليست لديك صلاحية استخدام المحادثات.' });
  return user;
}

const isMember = (room, user) => room.member_ids === null || room.member_ids.includes(str(user.id));
const memberTo = (room) => (userId) => room.member_ids === null || room.member_ids.includes(userId);

function roomFor(ctx, user, id = ctx.params[0]) {
  const room = chatOf(ctx.shop, ctx.server).rooms.find((r) => str(r.id) === str(id));
  if (!room || !isMember(room, user)) throw new HttpError(404, { detail: 'Not found.' });
  return room;
}

function presentMessage(chat, m) {
  const room = chat.rooms.find((r) => r.id === m.room_id);
  const approval = m.approval_id ? chat.approvals.find((a) => a.id === m.approval_id) ?? null : null;
  const { approval_id: _, ...rest } = m;
  return { ...rest, approval, is_pinned: room?.pinned_message_id === m.id };
}

function presentRoom(ctx, room, user) {
  const chat = chatOf(ctx.shop, ctx.server);
  const uid = str(user.id);
  const messages = chat.messages.filter((m) => m.room_id === room.id);
  const last = messages[messages.length - 1] ?? null;
  const lastRead = room.read.get(uid) ?? 0;
  const peerId = room.kind === 'direct' ? room.member_ids.find((id) => id !== uid) : null;
  const peer = peerId ? ctx.shop.userById(peerId) : null;
  const pinned = room.pinned_message_id ? chat.messages.find((m) => m.id === room.pinned_message_id) : null;
  return {
    id: room.id, kind: room.kind, name: room.kind === 'direct' ? nameOf(peer) : room.name, description: room.description, slug: room.slug,
    is_archived: room.is_archived, entity_type: room.entity_type, entity_id: room.entity_id,
    direct_peer: peer ? { id: peer.id, full_name: nameOf(peer), username: peer.username, role: peer.role, is_online: online(ctx).has(str(peer.id)) } : null,
    last_message_at: last?.created_at ?? null, last_message_seq: last?.seq ?? 0, last_read_seq: lastRead,
    unread_count: messages.filter((m) => m.seq > lastRead && str(m.sender_id) !== uid && !m.is_deleted).length,
    last_message_preview: (last?.body ?? '').slice(0, 120), last_sender_name: last?.sender_name ?? '', is_muted: room.muted.has(uid),
    pinned_message: pinned ? presentMessage(chat, pinned) : null,
  };
}

function online(ctx) {
  return new Set([...ctx.server.chatSockets.socketsOf(ctx.shop.slug)].map((s) => s.userId));
}

function send(ctx, frame, to) {
  ctx.server.chatSockets.send(ctx.shop.slug, frame, to);
}

function visibleRooms(ctx, user) {
  return chatOf(ctx.shop, ctx.server).rooms.filter((r) => isMember(r, user)).map((r) => presentRoom(ctx, r, user));
}

function overview(ctx) {
  const user = chatUser(ctx);
  const chat = chatOf(ctx.shop, ctx.server);
  const rooms = visibleRooms(ctx, user);
  const uid = str(user.id);
  const threadUnread = chat.threads.reduce((n, t) => n + supportUnread(chat, t, uid), 0);
  const companyUnread = chat.companyRooms.reduce((n, r) => n + companyUnreadOf(chat, r, uid), 0);
  return { body: {
    rooms, total_unread: rooms.filter((r) => !r.is_muted).reduce((n, r) => n + r.unread_count, 0),
    pending_approvals_count: chat.approvals.filter((a) => a.status === 'pending' && str(a.requested_by_id) !== uid && can(user, 'chat.approve_requests')).length,
    support_unread: can(user, 'chat.support') ? threadUnread : 0, company_unread: companyUnread, online_user_ids: [...online(ctx)].map(Number),
  } };
}

function listRooms(ctx) {
  return { body: visibleRooms(ctx, chatUser(ctx)) };
}

function createRoom(ctx) {
  const user = chatUser(ctx, 'chat.manage_rooms');
  const name = str(ctx.body?.name).trim();
  if (!name) throw new HttpError(400, { name: ['هذا الحقل مطلوب.'] });
  const chat = chatOf(ctx.shop, ctx.server);
  const room = { id: nextId(chat), kind: ctx.body?.kind === 'general' ? 'general' : 'department', name, description: str(ctx.body?.description).trim(), slug: '',
    is_archived: false, member_ids: null, entity_type: null, entity_id: null, pinned_message_id: null, muted: new Set(), read: new Map() };
  chat.rooms.push(room);
  return { status: 201, body: presentRoom(ctx, room, user) };
}

function directRoom(ctx) {
  const user = chatUser(ctx, 'chat.direct_messages');
  const peer = ctx.shop.userById(ctx.body?.user_id);
  if (!peer || !peer.is_active || str(peer.id) === str(user.id)) throw new HttpError(400, { detail: 'لا يمكن فتح محادثة مع هذا المستخدم.' });
  if (ctx.shop.settings.chat_allow_employee_dm === false && user.role !== 'admin' && peer.role !== 'admin') {
    throw new HttpError(403, { detail: 'المراسلة المباشرة بين الموظفين معطّلة في إعدادات المحل.' });
  }
  const chat = chatOf(ctx.shop, ctx.server);
  const pair = [str(user.id), str(peer.id)];
  let room = chat.rooms.find((r) => r.kind === 'direct' && pair.every((id) => r.member_ids.includes(id)));
  if (!room) {
    room = { id: nextId(chat), kind: 'direct', name: '', description: '', slug: '', is_archived: false, member_ids: pair, entity_type: null, entity_id: null,
      pinned_message_id: null, muted: new Set(), read: new Map() };
    chat.rooms.push(room);
  }
  return { body: presentRoom(ctx, room, user) };
}

function entityThread(ctx) {
  const user = chatUser(ctx);
  const type = str(ctx.body?.entity_type);
  const id = str(ctx.body?.entity_id);
  if (!type || !id) throw new HttpError(400, { detail: 'entity_type and entity_id are required.' });
  const chat = chatOf(ctx.shop, ctx.server);
  let room = chat.rooms.find((r) => r.kind === 'entity_thread' && r.entity_type === type && r.entity_id === id);
  if (!room) {
    room = { id: nextId(chat), kind: 'entity_thread', name: str(ctx.body?.title) || `${ENTITY_LABELS[type] ?? 'مستند'} #${id}`, description: '', slug: '',
      is_archived: false, member_ids: null, entity_type: type, entity_id: id, pinned_message_id: null, muted: new Set(), read: new Map() };
    chat.rooms.push(room);
  }
  return { body: presentRoom(ctx, room, user) };
}

function listMessages(ctx) {
  const user = chatUser(ctx);
  const room = roomFor(ctx, user);
  const chat = chatOf(ctx.shop, ctx.server);
  return { body: chat.messages.filter((m) => m.room_id === room.id).map((m) => presentMessage(chat, m)) };
}

/** The document a card names, as this server knows it. */
function entityCard(ctx, type, id) {
  const card = documentCard(ctx, type, id, ENTITY_LABELS[type] ?? 'مستند');
  return { ...card, route: type === 'shift' ? '/shifts' : null };
}

function attachmentOf(ctx, kind, file, duration) {
  if (!file || file.data.length === 0) throw new HttpError(400, { detail: 'الملف فارغ.' });
  const limit = kind === 'voice' ? VOICE_LIMIT : FILE_LIMIT;
  if (file.data.length > limit) throw new HttpError(400, { detail: 'حجم الملف يتجاوز الحد المسموح.' });
  const okType = kind === 'image' ? /^image\//.test(file.type) : kind === 'voice' ? /^audio\//.test(file.type) : file.data.subarray(0, 16).toString('latin1').trimStart().startsWith('%PDF-');
  if (!okType) throw new HttpError(400, { detail: 'نوع الملف غير مسموح.' });
  const chat = chatOf(ctx.shop, ctx.server);
  const id = nextId(chat);
  const dims = kind === 'image' ? imageSize(file.data) : null;
  chat.attachments.set(String(id), { data: file.data, type: file.type, name: file.filename });
  return { id, kind, original_name: file.filename, size: file.data.length, content_type: file.type, duration_sec: duration, ...(dims ?? {}),
    download_url: `/api/chat/attachments/${id}/download/` };
}

/** Width and height of a PNG, JPEG or WebP (VP8/VP8L/VP8X), or null. */
function imageSize(b) {
  if (b.subarray(1, 4).toString('latin1') === 'PNG') return { width: b.readUInt32BE(16), height: b.readUInt32BE(20) };
  if (b.subarray(0, 4).toString('latin1') === 'RIFF' && b.subarray(8, 12).toString('latin1') === 'WEBP') {
    const chunk = b.subarray(12, 16).toString('latin1');
    if (chunk === 'VP8 ') return { width: b.readUInt16LE(26) & 0x3fff, height: b.readUInt16LE(28) & 0x3fff };
    if (chunk === 'VP8L') { const v = b.readUInt32LE(21); return { width: (v & 0x3fff) + 1, height: ((v >> 14) & 0x3fff) + 1 }; }
    if (chunk === 'VP8X') return { width: 1 + b.readUIntLE(24, 3), height: 1 + b.readUIntLE(27, 3) };
  }
  if (b[0] === 0xff && b[1] === 0xd8) {
    for (let i = 2; i < b.length - 8;) {
      if (b[i] !== 0xff) return null;
      const marker = b[i + 1];
      if (marker >= 0xc0 && marker <= 0xc3) return { width: b.readUInt16BE(i + 7), height: b.readUInt16BE(i + 5) };
      i += 2 + b.readUInt16BE(i + 2);
    }
  }
  return null;
}

function postMessage(ctx) {
  const user = chatUser(ctx);
  const room = roomFor(ctx, user);
  const chat = chatOf(ctx.shop, ctx.server);
  const fields = ctx.form ? ctx.form.fields : ctx.body ?? {};
  const clientId = str(fields.client_msg_id || fields.client_uuid) || null;
  const repeat = clientId && chat.messages.find((m) => m.room_id === room.id && (m.client_msg_id === clientId || m.client_uuid === clientId));
  if (repeat) return { body: presentMessage(chat, repeat) };
  const kind = str(fields.kind) || 'text';
  let attachments = [];
  if (ctx.form) {
    if (!['image', 'file', 'voice'].includes(kind)) throw new HttpError(400, { kind: ['نوع غير مدعوم.'] });
    const duration = kind === 'voice' ? Math.max(1, Math.round(Number(fields.duration_sec) || 1)) : null;
    attachments = [attachmentOf(ctx, kind, ctx.form.files.file, duration)];
  } else if (!['text', 'entity_card'].includes(kind)) {
    throw new HttpError(400, { kind: ['نوع غير مدعوم.'] });
  } else if (!str(fields.body).trim() && kind === 'text') {
    throw new HttpError(400, { detail: 'لا يمكن إرسال رسالة فارغة.' });
  }
  const entityType = str(fields.entity_type) || null;
  const entityId = str(fields.entity_id) || null;
  const message = addMessage(chat, ctx.shop, {
    room_id: room.id, sender_id: user.id, kind: entityType && kind === 'text' ? 'entity_card' : kind, body: str(fields.body), client_msg_id: clientId ?? undefined,
    client_uuid: str(fields.client_uuid) || clientId || undefined, entity_type: entityType, entity_id: entityId,
    entity_card: entityType && entityId ? entityCard(ctx, entityType, entityId) : null, attachments,
    mentions: Array.isArray(fields.mentioned_user_ids) ? fields.mentioned_user_ids : [], reply_to: fields.reply_to ?? null, created_at: nowIso(ctx),
  });
  room.read.set(str(user.id), message.seq);
  const shown = presentMessage(chat, message);
  send(ctx, { type: 'room.message', room_id: room.id, message: shown }, memberTo(room));
  return { status: 201, body: shown };
}

function markRead(ctx) {
  const user = chatUser(ctx);
  const room = roomFor(ctx, user);
  const seq = Number(ctx.body?.last_read_seq);
  if (!Number.isInteger(seq) || seq < 0) throw new HttpError(400, { last_read_seq: ['عدد صحيح غير سالب.'] });
  const uid = str(user.id);
  room.read.set(uid, Math.max(room.read.get(uid) ?? 0, seq));
  send(ctx, { type: 'room.read', room_id: room.id, user_id: user.id, last_read_seq: room.read.get(uid) }, (id) => id === uid);
  return { body: { last_read_seq: room.read.get(uid) } };
}

function mute(ctx) {
  const user = chatUser(ctx);
  const room = roomFor(ctx, user);
  if (ctx.body?.muted) room.muted.add(str(user.id));
  else room.muted.delete(str(user.id));
  return { body: { is_muted: room.muted.has(str(user.id)) } };
}

function typingFrame(ctx, room, user, isTyping) {
  send(ctx, { type: 'room.typing', room_id: room.id, user_id: user.id, user_name: nameOf(user), is_typing: isTyping === true },
    (id) => id !== str(user.id) && memberTo(room)(id));
}

function typing(ctx) {
  const user = chatUser(ctx);
  typingFrame(ctx, roomFor(ctx, user), user, ctx.body?.is_typing);
  return { body: { ok: true } };
}

function messageFor(ctx, user) {
  const chat = chatOf(ctx.shop, ctx.server);
  const message = chat.messages.find((m) => str(m.id) === ctx.params[0]);
  if (!message) throw new HttpError(404, { detail: 'Not found.' });
  const room = roomFor(ctx, user, message.room_id);
  return { chat, message, room };
}

function editMessage(ctx) {
  const user = chatUser(ctx);
  const { chat, message, room } = messageFor(ctx, user);
  if (ctx.body?.acknowledge_handover === true) {
    if (message.kind !== 'shift_handover') throw new HttpError(400, { detail: 'ليست رسالة تسليم وردية.' });
    message.shift_handover = { ...message.shift_handover, acknowledged: true, acknowledged_by_name: nameOf(user), acknowledged_at: nowIso(ctx) };
  } else {
    if (str(message.sender_id) !== str(user.id) || message.kind !== 'text') throw new HttpError(403, { detail: 'لا يمكنك تعديل هذه الرسالة.' });
    const body = str(ctx.body?.body).trim();
    if (!body) throw new HttpError(400, { body: ['هذا الحقل مطلوب.'] });
    Object.assign(message, { body, is_edited: true });
  }
  const shown = presentMessage(chat, message);
  send(ctx, { type: 'message.updated', room_id: room.id, message: shown }, memberTo(room));
  return { body: shown };
}

function deleteMessage(ctx) {
  const user = chatUser(ctx);
  const { chat, message, room } = messageFor(ctx, user);
  if (str(message.sender_id) !== str(user.id) && !can(user, 'chat.manage_rooms')) throw new HttpError(403, { detail: 'لا يمكنك حذف هذه الرسالة.' });
  Object.assign(message, { body: '', is_deleted: true, attachments: [] });
  if (room.pinned_message_id === message.id) room.pinned_message_id = null;
  send(ctx, { type: 'message.deleted', room_id: room.id, message: presentMessage(chat, message) }, memberTo(room));
  return { status: 204, body: null };
}

function pin(ctx) {
  const user = chatUser(ctx);
  if (!can(user, 'chat.manage_rooms')) throw new HttpError(403, { detail: 'لا يمكنك تثبيت الرسائل.' });
  const { chat, message, room } = messageFor(ctx, user);
  room.pinned_message_id = room.pinned_message_id === message.id ? null : message.id;
  const pinned = room.pinned_message_id ? presentMessage(chat, message) : null;
  send(ctx, { type: 'message.pinned', room_id: room.id, message: pinned }, memberTo(room));
  return { body: { pinned_message: pinned } };
}

function listApprovals(ctx) {
  const user = chatUser(ctx);
  const chat = chatOf(ctx.shop, ctx.server);
  return { body: chat.approvals.filter((a) => isMember(chat.rooms.find((r) => r.id === a.room_id), user)).slice().reverse() };
}

function requestApproval(ctx) {
  const user = chatUser(ctx, 'chat.request_approval');
  const b = ctx.body ?? {};
  const room = roomFor(ctx, user, b.room_id);
  const reason = str(b.reason).trim();
  if (!reason) throw new HttpError(400, { reason: ['هذا الحقل مطلوب.'] });
  const chat = chatOf(ctx.shop, ctx.server);
  const repeat = b.client_uuid && chat.approvals.find((a) => a.client_uuid === b.client_uuid);
  if (repeat) return { body: repeat };
  const approval = { id: nextId(chat), room_id: room.id, status: 'pending', action_type: str(b.action_type) || 'custom', requested_by_id: user.id,
    requested_by_name: nameOf(user), required_permission: null, amount: b.amount ?? null, reason, title: str(b.title), entity_type: b.entity_type ?? null,
    entity_id: b.entity_id ?? null, client_uuid: b.client_uuid ?? null, decided_by_name: '', decision_note: '', created_at: nowIso(ctx) };
  chat.approvals.push(approval);
  const message = addMessage(chat, ctx.shop, { room_id: room.id, sender_id: user.id, kind: 'approval_request', approval_id: approval.id, body: reason, created_at: nowIso(ctx) });
  send(ctx, { type: 'approval.created', approval }, memberTo(room));
  send(ctx, { type: 'room.message', room_id: room.id, message: presentMessage(chat, message) }, memberTo(room));
  return { status: 201, body: approval };
}

function decide(ctx) {
  const user = chatUser(ctx, 'chat.approve_requests');
  const chat = chatOf(ctx.shop, ctx.server);
  const approval = chat.approvals.find((a) => str(a.id) === ctx.params[0]);
  if (!approval) throw new HttpError(404, { detail: 'Not found.' });
  if (str(approval.requested_by_id) === str(user.id)) throw new HttpError(403, { detail: 'لا يمكنك اعتماد طلبك بنفسك.' });
  if (approval.status !== 'pending') throw new HttpError(400, { detail: 'تم البت في هذا الطلب من قبل.' });
  const decision = ctx.body?.decision;
  if (decision !== 'approve' && decision !== 'reject') throw new HttpError(400, { decision: ['approve أو reject.'] });
  Object.assign(approval, { status: decision === 'approve' ? 'approved' : 'rejected', decided_by_name: nameOf(user), decision_note: str(ctx.body?.note), decided_at: nowIso(ctx) });
  const room = chat.rooms.find((r) => r.id === approval.room_id);
  send(ctx, { type: 'approval.decided', approval }, memberTo(room));
  return { body: approval };
}

function searchEntities(ctx) {
  chatUser(ctx);
  const type = ctx.url.searchParams.get('type') || 'sale';
  if (!knownKind(type)) throw new HttpError(400, { detail: 'نوع المستند غير مدعوم.' });
  return { body: { results: searchDocuments(ctx, type, ctx.url.searchParams.get('q') ?? '') } };
}

function users(ctx) {
  chatUser(ctx);
  const on = online(ctx);
  return { body: ctx.shop.users.filter((u) => u.is_active && can(u, 'chat.access'))
    .map((u) => ({ id: u.id, full_name: nameOf(u), username: u.username, role: u.role, role_display: u.role_display, is_online: on.has(str(u.id)) })) };
}

function companyUnreadOf(chat, room, uid) {
  const seen = room.read.get(uid) ?? 0;
  return chat.companyMessages.filter((m) => m.room_id === room.id && m.seq > seen && str(m.sender_user_id) !== uid).length;
}

function companyUser(ctx) {
  const user = chatUser(ctx);
  if (ctx.shop.settings.enable_company_chat !== true) throw new HttpError(403, { detail: 'محادثة الفروع غير مفعّلة.' });
  return user;
}

function companyRoomFor(ctx) {
  const room = chatOf(ctx.shop, ctx.server).companyRooms.find((r) => str(r.id) === ctx.params[0]);
  if (!room) throw new HttpError(404, { detail: 'Not found.' });
  return room;
}

function companyRooms(ctx) {
  const user = companyUser(ctx);
  const chat = chatOf(ctx.shop, ctx.server);
  return { body: chat.companyRooms.map((r) => {
    const list = chat.companyMessages.filter((m) => m.room_id === r.id);
    const last = list[list.length - 1];
    return { id: r.id, name: r.name, unread_count: companyUnreadOf(chat, r, str(user.id)), last_message_seq: last?.seq ?? 0, last_read_seq: r.read.get(str(user.id)) ?? 0,
      last_message_preview: (last?.body ?? '').slice(0, 120), last_message_at: last?.created_at ?? null };
  }) };
}

function companyMessages(ctx) {
  companyUser(ctx);
  const room = companyRoomFor(ctx);
  return { body: chatOf(ctx.shop, ctx.server).companyMessages.filter((m) => m.room_id === room.id) };
}

function postCompanyMessage(ctx) {
  const user = companyUser(ctx);
  const room = companyRoomFor(ctx);
  const body = str(ctx.body?.body).trim();
  if (!body) throw new HttpError(400, { body: ['هذا الحقل مطلوب.'] });
  const chat = chatOf(ctx.shop, ctx.server);
  const message = addCompanyMessage(chat, { room_id: room.id, sender_type: 'tenant_user', sender_user_id: user.id, sender_name: nameOf(user),
    sender_branch_name: ctx.shop.settings.name ?? '', body, client_uuid: ctx.body?.client_uuid ?? null, created_at: nowIso(ctx) });
  send(ctx, { type: 'company.message.created', room: { id: room.id, name: room.name }, message });
  return { status: 201, body: message };
}

function companyRead(ctx) {
  const user = companyUser(ctx);
  const room = companyRoomFor(ctx);
  room.read.set(str(user.id), Math.max(room.read.get(str(user.id)) ?? 0, Number(ctx.body?.last_read_seq) || 0));
  return { body: { ok: true } };
}

function supportUnread(chat, thread, uid) {
  const seen = thread.read.get(uid) ?? 0;
  return chat.supportMessages.filter((m) => m.thread_id === thread.id && m.seq > seen && !['tenant_user', 'tenant'].includes(m.sender_type) && !m.is_internal_note).length;
}

function presentThread(chat, t, uid) {
  const list = chat.supportMessages.filter((m) => m.thread_id === t.id);
  const last = list[list.length - 1];
  return { id: t.id, subject: t.subject, status: t.status, category: t.category, priority: t.priority, unread_count: supportUnread(chat, t, uid),
    last_message_seq: last?.seq ?? 0, last_message_preview: (last?.body ?? '').slice(0, 120), last_message_at: last?.created_at ?? null };
}

function threadFor(ctx) {
  const thread = chatOf(ctx.shop, ctx.server).threads.find((t) => str(t.id) === ctx.params[0]);
  if (!thread) throw new HttpError(404, { detail: 'Not found.' });
  return thread;
}

function supportStatus(ctx) {
  chatUser(ctx, 'chat.support');
  const chat = chatOf(ctx.shop, ctx.server);
  const uid = str(ctx.user().id);
  return { body: { is_online: true, offline_message: '', away_message: '', working_hours: 'من 9 صباحاً حتى 6 مساءً',
    unread_count: chat.threads.reduce((n, t) => n + supportUnread(chat, t, uid), 0) } };
}

function threads(ctx) {
  const user = chatUser(ctx, 'chat.support');
  const chat = chatOf(ctx.shop, ctx.server);
  return { body: chat.threads.map((t) => presentThread(chat, t, str(user.id))).reverse() };
}

function createThread(ctx) {
  const user = chatUser(ctx, 'chat.support');
  const b = ctx.body ?? {};
  const subject = str(b.subject).trim();
  const body = str(b.body).trim();
  if (!subject || !body) throw new HttpError(400, { detail: 'الموضوع والنص مطلوبان.' });
  const chat = chatOf(ctx.shop, ctx.server);
  const thread = { id: nextId(chat), subject, status: 'open', category: str(b.category) || 'general', priority: str(b.priority) || 'normal', created_by: user.id,
    context_snapshot: b.context_snapshot ?? null, read: new Map() };
  chat.threads.push(thread);
  addSupportMessage(chat, { thread_id: thread.id, sender_type: 'tenant_user', sender_name: nameOf(user), body, client_uuid: b.client_uuid ?? null, created_at: nowIso(ctx) });
  return { status: 201, body: { ...presentThread(chat, thread, str(user.id)), context_snapshot: thread.context_snapshot } };
}

function threadMessages(ctx) {
  chatUser(ctx, 'chat.support');
  const thread = threadFor(ctx);
  return { body: chatOf(ctx.shop, ctx.server).supportMessages.filter((m) => m.thread_id === thread.id && !m.is_internal_note) };
}

function postThreadMessage(ctx) {
  const user = chatUser(ctx, 'chat.support');
  const thread = threadFor(ctx);
  const chat = chatOf(ctx.shop, ctx.server);
  const fields = ctx.form ? ctx.form.fields : ctx.body ?? {};
  const clientId = str(fields.client_uuid) || null;
  const repeat = clientId && chat.supportMessages.find((m) => m.thread_id === thread.id && m.client_uuid === clientId);
  if (repeat) return { body: repeat };
  const attachments = ctx.form ? [attachmentOf(ctx, str(fields.kind) || 'image', ctx.form.files.file, null)] : [];
  if (!ctx.form && !str(fields.body).trim()) throw new HttpError(400, { detail: 'لا يمكن إرسال رسالة فارغة.' });
  const message = addSupportMessage(chat, { thread_id: thread.id, sender_type: 'tenant_user', sender_name: nameOf(user), body: str(fields.body),
    client_uuid: clientId, attachments, created_at: nowIso(ctx) });
  thread.status = 'waiting_support';
  return { status: 201, body: message };
}

function threadRead(ctx) {
  const user = chatUser(ctx, 'chat.support');
  const thread = threadFor(ctx);
  thread.read.set(str(user.id), Math.max(thread.read.get(str(user.id)) ?? 0, Number(ctx.body?.last_read_seq) || 0));
  return { body: { ok: true } };
}

function download(ctx) {
  ctx.user();
  const file = chatOf(ctx.shop, ctx.server).attachments.get(ctx.params[0]);
  if (!file) throw new HttpError(404, { detail: 'Not found.' });
  return { body: file.data, headers: { 'Content-Type': file.type, 'Content-Disposition': `attachment; filename="${encodeURIComponent(file.name)}"` } };
}

function wsTicket(ctx) {
  const user = ctx.user();
  if (!can(user, 'chat.access') && !can(user, 'chat.support')) throw new HttpError(403, { detail: 'ليست لديك صلاحية استخدام المحادثات.' });
  const ticket = crypto.randomBytes(18).toString('base64url');
  chatOf(ctx.shop, ctx.server).tickets.set(ticket, { userId: user.id, used: false });
  return { body: { ticket } };
}

/** Frames a client sends over its socket: typing notices. */
function onSocketFrame(server) {
  return (shop, user, frame) => {
    if (frame.type !== 'typing' || !user) return;
    const room = chatOf(shop, server).rooms.find((r) => str(r.id) === str(frame.room_id));
    if (!room || !isMember(room, user)) return;
    typingFrame({ server, shop }, room, user, frame.is_typing);
  };
}

/** The hand-over card of a closed shift, posted to the shop's general channel by the shift's user. */
function postHandover(ctx, shift, user) {
  const chat = chatOf(ctx.shop, ctx.server);
  const room = chat.rooms.find((r) => r.kind === 'general');
  if (!room) return null;
  const message = addMessage(chat, ctx.shop, {
    room_id: room.id, sender_id: user.id, kind: 'shift_handover', body: `وردية #${shift.shift_number ?? shift.id}`, created_at: nowIso(ctx),
    entity_type: 'shift', entity_id: str(shift.id),
    shift_handover: { cashier_name: nameOf(user), counted_cash: shift.counted_cash ?? null, expected_cash: shift.expected_cash ?? null, variance: shift.variance ?? null, acknowledged: false },
  });
  send(ctx, { type: 'room.message', room_id: room.id, message: presentMessage(chat, message) }, memberTo(room));
  return message;
}

/** Pushes a support agent's answer to a thread, as the support desk would (control API). */
function supportReply(server, shop, threadId, body) {
  const chat = chatOf(shop, server);
  const thread = chat.threads.find((t) => str(t.id) === str(threadId));
  if (!thread) throw new HttpError(404, { detail: 'Not found.' });
  const message = addSupportMessage(chat, { thread_id: thread.id, sender_type: 'support', sender_name: 'فريق الدعم', body, created_at: new Date(server.clock.now()).toISOString() });
  thread.status = 'waiting_tenant';
  server.chatSockets.send(shop.slug, { type: 'support.message.created', message });
  return message;
}

const id = '([^/]+)';
module.exports = [
  ['GET', 'chat/overview/', overview],
  ['GET', 'chat/rooms/', listRooms],
  ['POST', 'chat/rooms/', createRoom],
  ['POST', 'chat/rooms/direct/', directRoom],
  ['POST', 'chat/rooms/entity-thread/', entityThread],
  ['GET', new RegExp(`^chat/rooms/${id}/messages/$`), listMessages],
  ['POST', new RegExp(`^chat/rooms/${id}/messages/$`), postMessage],
  ['POST', new RegExp(`^chat/rooms/${id}/read/$`), markRead],
  ['POST', new RegExp(`^chat/rooms/${id}/mute/$`), mute],
  ['POST', new RegExp(`^chat/rooms/${id}/typing/$`), typing],
  ['PATCH', new RegExp(`^chat/messages/${id}/$`), editMessage],
  ['DELETE', new RegExp(`^chat/messages/${id}/$`), deleteMessage],
  ['POST', new RegExp(`^chat/messages/${id}/pin/$`), pin],
  ['GET', 'chat/approvals/', listApprovals],
  ['POST', 'chat/approvals/', requestApproval],
  ['POST', new RegExp(`^chat/approvals/${id}/decide/$`), decide],
  ['GET', 'chat/entities/search/', searchEntities],
  ['GET', 'chat/users/', users],
  ['GET', 'chat/company-rooms/', companyRooms],
  ['GET', new RegExp(`^chat/company-rooms/${id}/messages/$`), companyMessages],
  ['POST', new RegExp(`^chat/company-rooms/${id}/messages/$`), postCompanyMessage],
  ['POST', new RegExp(`^chat/company-rooms/${id}/read/$`), companyRead],
  ['GET', 'chat/support/status/', supportStatus],
  ['GET', 'chat/support/threads/', threads],
  ['POST', 'chat/support/threads/', createThread],
  ['GET', new RegExp(`^chat/support/threads/${id}/messages/$`), threadMessages],
  ['POST', new RegExp(`^chat/support/threads/${id}/messages/$`), postThreadMessage],
  ['POST', new RegExp(`^chat/support/threads/${id}/read/$`), threadRead],
  ['GET', new RegExp(`^chat/attachments/${id}/download/$`), download],
  ['GET', new RegExp(`^chat/support/attachments/${id}/download/$`), download],
  ['POST', 'chat/ws-ticket/', wsTicket],
];
/** Adds `count` text messages from one user to a room; with `announce`, each goes to the room's sockets as it is added (a burst). */
function fillRoom(server, shop, { room, count, sender, announce }) {
  const ctx = { server, shop };
  const chat = chatOf(shop, server);
  const target = chat.rooms.find((r) => str(r.id) === str(room));
  const user = shop.users.find((u) => u.username === sender);
  if (!target || !user) throw new HttpError(404, { detail: 'No such room or user.' });
  if (!(Number.isInteger(count) && count > 0 && count <= 20_000)) throw new HttpError(400, { count: ['1 to 20000.'] });
  const ids = [];
  for (let i = 0; i < count; i++) {
    const m = addMessage(chat, shop, { room_id: target.id, sender_id: user.id, body: `رسالة رقم ${chat.messages.length + 1} عن جرد الرفوف والأصناف الناقصة`, created_at: nowIso(ctx) });
    ids.push(m.id);
    if (announce) send(ctx, { type: 'room.message', room_id: target.id, message: presentMessage(chat, m) }, memberTo(target));
  }
  return { ids };
}

module.exports.onSocketFrame = onSocketFrame;
module.exports.fillRoom = fillRoom;
module.exports.supportReply = supportReply;
module.exports.postHandover = postHandover;
