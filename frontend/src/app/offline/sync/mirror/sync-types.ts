/** What one mirror round did. */
export interface SyncResult {
  mode: 'bootstrap' | 'pull' | 'rebootstrap' | 'realtime';
  changed: boolean;
  appliedLabels: string[];
  rowsFetched: number;
  rowsUpserted: number;
  rowsDeleted: number;
  skippedPending: number;
  anchorsRefreshed: number;
  serverTime: string | null;
  minValidCursor: string | null;
  lastSyncAt: number;
  /** label -> ids written, and ids removed (for the change handling). */
  changedIds?: Record<string, string[]>;
  deletedIds?: Record<string, string[]>;
}

export type SyncPhase = 'bootstrapping' | 'pulling' | 'anchors' | 'ready';

export interface SyncProgress {
  phase: SyncPhase;
  label: string | null;
  displayName: string | null;
  rowsFetched: number;
  completedLabels: number;
  totalLabels: number;
  percent: number;
}

export type Cursor = [string, string];

export const META = {
  cursors: 'mobile_sync_cursors',
  bootstrapped: 'mobile_sync_bootstrapped',
  bootstrappedAt: 'mobile_sync_bootstrapped_at',
  bootstrapDone: 'mobile_sync_bootstrap_done',
  anchorsAt: 'mobile_sync_anchors_refreshed_at',
  lastSyncAt: 'mobile_sync_last_sync_at',
  lastServerTime: 'mobile_sync_last_server_time',
  minValidCursor: 'mobile_sync_min_valid_cursor',
  windowStart: 'mobile_sync_window_start',
} as const;
