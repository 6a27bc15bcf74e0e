import { InjectionToken, Signal, signal } from '@angular/core';
import { HeldSnapshot } from './held-snapshot';

/** A shared draft as the server returns it (the fields the held invoices read). */
export interface HeldDraft {
  id: string | number;
  number?: string | number | null;
  kind?: 'held' | 'draft';
  client?: string | number | null;
  client_name?: string;
  total?: string;
  payload?: HeldSnapshot;
  head_rev?: number;
  updated_at?: string;
  created_at?: string;
  created_by?: number | string | null;
  created_by_name?: string;
  updated_by_name?: string;
  assigned_to?: number | string | null;
  opened_by?: number | string | null;
  opened_by_name?: string;
  opened_at?: string | null;
  approved_at?: string | null;
  approved_by_name?: string;
  approved_sale_serial?: string;
  is_deleted?: boolean;
  has_conflict?: boolean;
  is_stale?: boolean;
  last_event?: string;
  takeover_requested_by?: number | string | null;
  outcome?: string;
}

export interface DraftSave {
  kind: 'held' | 'draft';
  payload: HeldSnapshot;
  client: string | number | null;
  client_name: string;
  total: string;
  client_uuid: string;
  auto: boolean;
  base_rev: number | null;
}

/** A failed draft call: `offline` when the server could not be reached. */
export interface DraftFailure {
  message: string;
  offline: boolean;
  status: number;
  code?: string;
  current?: HeldDraft;
}

/** What the held invoices need of the shared drafts. */
export interface HeldDraftPort {
  readonly drafts: Signal<HeldDraft[]>;
  refresh(): Promise<void>;
  save(serverId: string | number | null, body: DraftSave): Promise<HeldDraft>;
  get(id: string | number): Promise<HeldDraft | null>;
  /** The archived or deleted drafts. */
  listScope(scope: 'archived' | 'deleted'): Promise<HeldDraft[]>;
  remove(id: string | number, reason: string): Promise<void>;
  release(id: string | number): Promise<void>;
}

/** The editing session of the draft on a till. */
export interface HeldDraftSession {
  start(draft: HeldDraft, snapshot: HeldSnapshot, apply: (payload: HeldSnapshot) => void): void;
  stop(release?: boolean): void;
  baseRev(): number | null;
  changed(snapshot: HeldSnapshot): boolean;
}

export function draftFailure(error: unknown): DraftFailure {
  const e = error as Partial<DraftFailure> & { status?: number; error?: { detail?: string } };
  const status = typeof e?.status === 'number' ? e.status : 0;
  return {
    message: e?.message || e?.error?.detail || (status === 0 ? 'لا اتصال بالخادم' : 'تغيّرت الفاتورة على الخادم'),
    offline: e?.offline ?? status === 0, status, ...(e?.code ? { code: e.code } : {}), ...(e?.current ? { current: e.current } : {}),
  };
}

/** Until the shared drafts are there, nothing reaches a server: every save fails as offline. */
const NO_DRAFTS: HeldDraftPort = {
  drafts: signal<HeldDraft[]>([]).asReadonly(),
  refresh: async () => undefined,
  save: async () => { throw { message: 'لا اتصال بالخادم', offline: true, status: 0 } satisfies DraftFailure; },
  get: async () => { throw { message: 'لا اتصال بالخادم', offline: true, status: 0 } satisfies DraftFailure; },
  listScope: async () => { throw { message: 'لا اتصال بالخادم', offline: true, status: 0 } satisfies DraftFailure; },
  remove: async () => { throw { message: 'لا اتصال بالخادم', offline: true, status: 0 } satisfies DraftFailure; },
  release: async () => undefined,
};

export const HELD_DRAFTS = new InjectionToken<HeldDraftPort>('HELD_DRAFTS', { factory: () => NO_DRAFTS });

export const HELD_DRAFT_SESSION = new InjectionToken<HeldDraftSession>('HELD_DRAFT_SESSION', {
  factory: () => ({ start: () => undefined, stop: () => undefined, baseRev: () => null, changed: () => true }),
});
