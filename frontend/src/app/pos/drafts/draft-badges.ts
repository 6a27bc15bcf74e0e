import { Draft } from './draft';

export type BadgeTone = 'danger' | 'warning' | 'info' | 'muted';

export interface DraftBadge {
  text: string;
  tone: BadgeTone;
}

/** How long someone's opening of a draft counts as "has it open". */
export const OPENED_RECENTLY_MS = 2 * 3_600_000;

const same = (a: unknown, b: unknown): boolean => a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b);

/** Whether someone opened the draft less than two hours ago. */
export function openedRecently(d: Pick<Draft, 'opened_at' | 'opened_by_name'>, now: number): boolean {
  if (!d.opened_at || !d.opened_by_name) return false;
  const at = Date.parse(d.opened_at);
  return Number.isFinite(at) && now - at < OPENED_RECENTLY_MS;
}

/**
 * A draft's badges, in the order the rows and the till's bar show them. On
 * the till, the holder's badge is left out while the screen is read-only
 * (the bar says it already).
 */
export function draftBadges(d: Draft, ctx: { userId: string | number | null; readOnlyOnTill?: boolean }): DraftBadge[] {
  const out: DraftBadge[] = [];
  if (d.last_event === 'overwritten') out.push({ text: 'كُتب فوق تعديل', tone: 'warning' });
  if (d.has_conflict) out.push({ text: 'فيها تعديلان', tone: 'danger' });
  if (d.is_stale) out.push({ text: 'متروكة', tone: 'muted' });
  if (d.is_locked) out.push({ text: 'مقفلة بعد الطباعة', tone: 'info' });
  else if (d.proforma_rev !== null && d.proforma_rev !== undefined && d.proforma_rev === d.head_rev) out.push({ text: 'رآها الزبون', tone: 'info' });
  if (d.is_private) out.push({ text: 'خاصّة بك', tone: 'muted' });
  if (d.assigned_to !== null && d.assigned_to !== undefined && d.assigned_to !== '') {
    if (same(d.assigned_to, ctx.userId)) out.push({ text: `سُلّمت إليك${d.assigned_by_name ? ` من ${d.assigned_by_name}` : ''}`, tone: 'info' });
    else out.push({ text: `سُلّمت إلى ${d.assigned_to_name ?? ''}`.trim(), tone: 'muted' });
  }
  if (d.branched_from_number !== null && d.branched_from_number !== undefined && d.branched_from_number !== '') {
    out.push({ text: `فرعٌ من ${d.branched_from_number}${d.branch_origin_approved ? ' (أصلها اعتُمد)' : ''}`, tone: 'muted' });
  }
  if (d.lease && !d.lease.mine && d.lease.holder_name && !ctx.readOnlyOnTill) out.push({ text: `يكملها ${d.lease.holder_name} الآن`, tone: 'warning' });
  if (d.takeover_requested_at) out.push({ text: `${d.takeover_requested_by_name || 'زميلك'} يطلب استلامها`, tone: 'warning' });
  if (d.archived_at) out.push({ text: 'مؤرشفة', tone: 'muted' });
  if (d.is_deleted) out.push({ text: d.delete_reason ? `حُذفت: ${d.delete_reason}` : 'محذوفة', tone: 'danger' });
  return out;
}
