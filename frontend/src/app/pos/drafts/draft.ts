import { HeldSnapshot } from './held-snapshot';

export type DraftKind = 'held' | 'draft';
export type DraftOutcome = 'conflict' | 'merged' | 'overwritten' | 'branched' | '';
export type CustomerEvent = 'printed' | 'shared';

/** A shared draft as the shop server answers it (the fields the screens read). */
export interface Draft {
  id: string;
  number: string | number | null;
  kind: DraftKind;
  client: string | number | null;
  client_name: string;
  total: string;
  payload: HeldSnapshot;
  head_rev: number;
  approved_rev?: number | null;
  proforma_rev?: number | null;
  created_at?: string;
  updated_at?: string;
  created_by?: string | number | null;
  created_by_name?: string;
  updated_by_name?: string;
  assigned_to?: string | number | null;
  assigned_to_name?: string;
  assigned_by_name?: string;
  opened_by?: string | number | null;
  opened_by_name?: string;
  opened_at?: string | null;
  lease?: { mine: boolean; holder_name: string } | null;
  takeover_requested_by?: string | number | null;
  takeover_requested_by_name?: string;
  takeover_requested_at?: string | null;
  has_conflict?: boolean;
  is_stale?: boolean;
  is_locked?: boolean;
  is_private?: boolean;
  approved_at?: string | null;
  approved_by_name?: string;
  approved_sale_serial?: string;
  is_deleted?: boolean;
  delete_reason?: string;
  archived_at?: string | null;
  branched_from_number?: string | number | null;
  branch_origin_approved?: boolean;
  last_event?: string;
  last_event_at?: string | null;
  last_event_by?: string | number | null;
  last_event_by_name?: string;
  last_event_note?: string;
  can?: { edit?: boolean; approve?: boolean; resolve?: boolean };
  outcome?: DraftOutcome;
}

/** A takeover the holder has not answered yet. */
export interface TakeoverPending {
  pending: true;
  holder?: string;
  wait_seconds?: number;
}

export type DraftAction =
  | 'open' | 'renew' | 'release' | 'takeover' | 'takeover-answer' | 'handoff' | 'resolve' | 'restore'
  | 'events' | 'unlock' | 'archive' | 'unarchive' | 'undelete';

/** What a save sends: a new draft without `id`, a save over one with its revision. */
export interface DraftSaveInput {
  id?: string | null;
  kind: DraftKind;
  snapshot: HeldSnapshot;
  baseRev?: number | null;
  expectedUpdatedAt?: string | null;
  auto?: boolean;
}

export interface HandoffTarget {
  id: string | number;
  name: string;
  role_name: string;
  preferred: boolean;
}

export interface DraftRevision {
  rev: number;
  event: string;
  status: string;
  user_name: string;
  payload: HeldSnapshot;
  note: string;
  overwrote_rev?: number | null;
  created_at?: string;
}

export interface DraftHistory {
  draft: Draft;
  revisions: DraftRevision[];
}

export interface ReservationLine {
  product_id: string | number;
  quantity: number | string;
  factor: number | string;
}

export interface ReservationDraft {
  id: string;
  number: string | number | null;
  client_name: string;
  kind: DraftKind;
  lines: ReservationLine[];
}

export type ReserveMode = 'none' | 'warn' | 'block';

/** How much of a product other drafts hold, and whether adding more is warned of or refused. */
export interface Reservation {
  quantity: number;
  mode: ReserveMode;
  drafts: { number: string | number | null; client_name: string; kind: DraftKind }[];
}

export const isTakeoverPending = (x: unknown): x is TakeoverPending =>
  !!x && typeof x === 'object' && (x as { pending?: unknown }).pending === true;
