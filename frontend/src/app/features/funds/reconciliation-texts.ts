import { decimal, sign, toText } from '../../core/money';

type Row = Record<string, unknown>;

export type ReconState = 'changed' | 'unreconciled' | 'reconciled';

/** A fund's state on the overview: changed after its reconciliation, lines not reconciled, or reconciled. */
export function reconState(row: { last?: Row | null; pending_count?: number; broken_count?: number }): ReconState {
  if ((row.broken_count ?? 0) > 0) return 'changed';
  if (!row.last || (row.pending_count ?? 0) > 0) return 'unreconciled';
  return 'reconciled';
}

export function reconLabel(row: { last?: Row | null; pending_count?: number; broken_count?: number }): string {
  const state = reconState(row);
  if (state === 'changed') return 'تغيّر بعد المطابقة';
  if (state === 'unreconciled') return row.last ? 'حركات لم تُطابَق' : 'لم يُطابَق';
  return sign(decimal(String(row.last?.['difference'] ?? '0'))) !== 0 ? 'مطابَق بفرق مسجَّل' : 'مطابَق';
}

/** "+" or "−" and two decimals. */
export function signedText(value: unknown): string {
  const d = decimal(String(value ?? '0'));
  const s = sign(d);
  const abs = toText(s < 0 ? { ...d, units: -d.units } : d, 2);
  return (s < 0 ? '−' : '+') + abs;
}

/** A count of movements in words. */
export function movementCount(n: number): string {
  if (n === 0) return 'لا حركات';
  if (n === 1) return 'حركة واحدة';
  if (n === 2) return 'حركتان';
  return n <= 10 ? `${n} حركات` : `${n} حركة`;
}

interface ReconStatus { intact?: boolean; late?: unknown[]; changed?: unknown[]; removed?: unknown[]; drift?: unknown; prior_drift?: unknown }

export function reconTone(r: { status?: ReconStatus; difference?: unknown }): 'broken' | 'shifted' | 'ok' | 'difference' {
  if (r.status && r.status.intact === false) return 'broken';
  if (sign(decimal(String(r.status?.prior_drift ?? '0'))) !== 0) return 'shifted';
  return sign(decimal(String(r.difference ?? '0'))) === 0 ? 'ok' : 'difference';
}

/** What changed in a reconciled period, or null when nothing did. */
export function reconStatusText(r: { status?: ReconStatus }): string | null {
  const s = r.status;
  if (!s) return null;
  if (s.intact === false) {
    const parts = [
      [s.late?.length ?? 0, ' أُضيفت بتاريخٍ داخل الفترة'],
      [s.changed?.length ?? 0, ' تغيّر مبلغها'],
      [s.removed?.length ?? 0, ' حُذفت'],
    ].filter(([n]) => (n as number) > 0).map(([n, t]) => movementCount(n as number) + t);
    return `تغيّرت حركات هذه الفترة بعد المطابقة: ${parts.join('، ')}. رصيد النظام عندها صار يختلف بـ ${signedText(s.drift)}`;
  }
  if (sign(decimal(String(s.prior_drift ?? '0'))) !== 0) {
    return `حركات هذه الفترة كما طوبقت، لكن رصيدها تحرّك بـ ${signedText(s.prior_drift)} بسبب تغييرٍ في فترةٍ أقدم.`;
  }
  return null;
}
