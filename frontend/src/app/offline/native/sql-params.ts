/** One SQL parameter as the native side takes it: booleans as 1/0, undefined as null, objects as JSON text. */
export function encodeSqlParam(value: unknown): unknown {
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (value === undefined) return null;
  if (value !== null && typeof value === 'object') return JSON.stringify(value);
  return value;
}

export function encodeSqlParams(params: readonly unknown[] | null | undefined): unknown[] {
  return (params ?? []).map(encodeSqlParam);
}

export interface DbExecResult {
  rowsAffected: number;
  lastInsertId?: number;
}

/** The answer of an exec in the page's own shape. */
export function normalizeDbExecResult(answer: unknown): DbExecResult {
  if (typeof answer !== 'object' || answer === null) return { rowsAffected: 0 };
  const a = answer as Record<string, unknown>;
  const result: DbExecResult = { rowsAffected: Number(a['rows_affected'] ?? a['rowsAffected'] ?? 0) };
  const id = a['last_insert_id'] ?? a['lastInsertId'];
  if (id !== null && id !== undefined) result.lastInsertId = Number(id);
  return result;
}
