/** What the chat reads from the server and keeps on the device. */

export type RoomKind = 'general' | 'department' | 'direct' | 'entity_thread';
export type ChatSection = 'channels' | 'dms' | 'threads' | 'company' | 'support';
export type SocketStatus = 'connected' | 'connecting' | 'disconnected';

export interface ChatPeer { id: number | string; full_name: string; username: string; role?: string; is_online?: boolean }

export interface ChatRoom {
  id: number | string;
  kind: RoomKind;
  name: string;
  description?: string;
  slug?: string;
  is_archived?: boolean;
  direct_peer?: ChatPeer | null;
  last_message_at?: string | null;
  last_message_seq: number;
  last_read_seq: number;
  unread_count: number;
  last_message_preview?: string;
  last_sender_name?: string;
  is_muted?: boolean;
  pinned_message?: ChatMessage | null;
  entity_type?: string | null;
  entity_id?: string | null;
}

export interface ChatAttachment {
  id: number | string;
  kind: 'image' | 'file' | 'voice' | string;
  original_name?: string;
  download_url?: string | null;
  duration_sec?: number | null;
  size?: number;
  width?: number;
  height?: number;
}

export interface EntityCard {
  entity_type: string;
  entity_id: string;
  accessible?: boolean;
  route?: string | null;
  title?: string;
  subtitle?: string;
  reference?: string;
}

export interface Approval {
  id: number | string;
  status: string;
  action_type?: string;
  kind?: string;
  requested_by_id?: number | string;
  requested_by_name?: string;
  required_permission?: string | null;
  amount?: string | null;
  reason?: string;
  title?: string;
  decided_by_name?: string;
  decision_note?: string;
  room_id?: number | string;
}

export interface ShiftHandover {
  cashier_name?: string;
  counted_cash?: string | null;
  expected_cash?: string | null;
  variance?: string | null;
  acknowledged?: boolean;
  acknowledged_by_name?: string;
}

export interface ChatMessage {
  id: number | string;
  room_id: number | string;
  seq: number;
  client_msg_id?: string | null;
  client_uuid?: string | null;
  sender_id: number | string | null;
  sender_name: string;
  kind: string;
  body: string;
  mentions?: unknown[];
  entity_type?: string | null;
  entity_id?: string | null;
  entity_card?: EntityCard | null;
  approval?: Approval | null;
  shift_handover?: ShiftHandover | null;
  attachments?: ChatAttachment[];
  reply_to?: number | string | null;
  is_pinned?: boolean;
  is_edited?: boolean;
  is_deleted?: boolean;
  created_at: string;
  /** A message of the outbox shown before the server has it. */
  local?: 'pending' | 'failed';
  error?: string;
}

export type OutboxChannel = 'room' | 'support';
export type OutboxStatus = 'pending' | 'sending' | 'failed';

export interface OutboxItem {
  client_msg_id: string;
  channel: OutboxChannel;
  target_id: string;
  kind: string;
  body: string;
  entity_type: string | null;
  entity_id: string | null;
  reply_to_id: string | null;
  mentions: (number | string)[];
  created_at: string;
  status: OutboxStatus;
  retry_count: number;
  error: string | null;
  /** Who wrote it: only that user's session sends it. */
  user_id: string;
}

export interface ChatUser { id: number | string; full_name: string; username: string; role?: string; role_display?: string; is_online?: boolean }

export interface SupportThread {
  id: number | string;
  subject: string;
  status: string;
  unread_count: number;
  last_message_seq: number;
  last_message_preview?: string;
  last_message_at?: string | null;
}

export interface SupportMessage {
  id: number | string;
  thread_id: number | string;
  seq: number;
  client_msg_id?: string | null;
  client_uuid?: string | null;
  sender_type: string;
  sender_name: string;
  body: string;
  attachments?: ChatAttachment[];
  is_internal_note?: boolean;
  created_at: string;
  local?: 'pending' | 'failed';
  error?: string;
}

export interface SupportStatus { is_online: boolean; offline_message?: string; away_message?: string; working_hours?: string; unread_count?: number }

export interface CompanyRoom { id: number | string; name: string; unread_count: number; last_message_seq: number; last_read_seq?: number; last_message_preview?: string; last_message_at?: string | null }

export interface CompanyMessage {
  id: number | string;
  room_id: number | string;
  seq: number;
  body: string;
  sender_type: string;
  sender_user_id?: number | string | null;
  sender_name?: string;
  sender_branch_name?: string;
  created_at: string;
}

/** A document as the share window and the cards carry it. */
export interface ShareCard {
  entityType: string;
  entityId: string;
  title: string;
  subtitle?: string;
  reference?: string;
}

/** The floating head's announcement of a message on another screen. */
export interface FloatingHead {
  key: string;
  title: string;
  sender: string;
  initials: string;
  preview: string;
  unread: number;
  kind: 'approval' | 'direct' | 'group' | 'support' | 'company';
  urgent: boolean;
  target: { type: 'room'; id: string; section: ChatSection } | { type: 'support'; id: string } | { type: 'company'; id: string };
}
