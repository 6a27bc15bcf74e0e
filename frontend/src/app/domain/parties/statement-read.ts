type Row = Record<string, unknown>;

/** A statement as the screen shows it, and where it came from. */
export interface StatementRead {
  statement: Row | null;
  source: 'server' | 'snapshot' | 'device' | 'gate';
  snapshotAt?: number;
  /** For a statement built on the device: the time of the data it was built from. */
  asOf?: string;
}

/** A statement's last server answer as it is kept on the device. */
export interface SavedStatement {
  at: number;
  statement: Row;
}

/**
 * A party's statement without the server: built on the device when the
 * device can build it (it holds the queued work the saved copy lacks), else
 * the last server answer kept here, else nothing to show (the gate).
 */
export async function statementWithoutServer(
  build: (() => Promise<{ statement: Row; asOf: string } | null>) | null,
  saved: SavedStatement | null,
): Promise<StatementRead> {
  const built = build ? await build().catch(() => null) : null;
  if (built) return { statement: built.statement, source: 'device', asOf: built.asOf };
  if (saved) return { statement: saved.statement, source: 'snapshot', snapshotAt: saved.at };
  return { statement: null, source: 'gate' };
}
