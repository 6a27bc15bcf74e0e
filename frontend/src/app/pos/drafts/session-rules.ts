import { HeldPolicy } from '../../core/settings/held-policy';
import { Draft } from './draft';

/** Why a draft cannot be edited from here. */
export function readOnlyReasonOf(d: Draft, editMode: HeldPolicy['edit_mode']): string {
  if (d.is_locked) return 'أُقفلت بعد طباعتها أو إرسالها للزبون';
  if (d.lease && !d.lease.mine && d.lease.holder_name) return `يكملها ${d.lease.holder_name} الآن`;
  if (editMode === 'owner_only') return `لصاحبها ${d.assigned_to_name || d.created_by_name || ''}`.trim();
  return 'للقراءة';
}

/** Seconds between lease renewals; null when the shop edits drafts freely (no leases). */
export function renewalSeconds(p: Pick<HeldPolicy, 'edit_mode' | 'edit_lease_seconds'>): number | null {
  if (p.edit_mode === 'free') return null;
  return Math.max(10, Math.floor(p.edit_lease_seconds / 2));
}

/** What the cashier is told when the draft on screen changed elsewhere. */
export function sessionNews(before: Draft, after: Draft): string[] {
  const out: string[] = [];
  if (before.lease?.mine && after.lease && !after.lease.mine) out.push(`استلمها ${after.lease.holder_name || 'زميلك'} — الشاشة الآن للقراءة`);
  if (!before.has_conflict && after.has_conflict) out.push('عدّلها غيرك في الوقت نفسه — فيها الآن تعديلان، احسمهما من الشريط');
  if (!before.approved_at && after.approved_at) out.push(approvedText(after));
  return out;
}

/** "اعتمدها <who>" and " — <sale number>" when known. */
export function approvedText(d: Draft): string {
  return `اعتمدها ${d.approved_by_name || 'غيرك'}${d.approved_sale_serial ? ` — ${d.approved_sale_serial}` : ''}`;
}

export type ApprovalVerdict = { kind: 'allow' } | { kind: 'block'; text: string } | { kind: 'ask'; text: string };

/** Whether a draft may become a sale now, under the shop's approval rules. */
export function approvalVerdict(d: Draft, p: Pick<HeldPolicy, 'approve_with_conflict' | 'approve_while_editing'>): ApprovalVerdict {
  if (d.can?.approve === false) return { kind: 'block', text: 'اعتماد هذه الفاتورة لمن له صلاحية الاعتماد بحسب سياسة المحل' };
  if (d.has_conflict) {
    return p.approve_with_conflict === 'block'
      ? { kind: 'block', text: 'فيها تعديلان متعارضان لم يُحسما بعد — احسمه أوّلاً' }
      : { kind: 'ask', text: 'فيها تعديلان متعارضان لم يُحسما بعد. اعتمد نسختك؟' };
  }
  if (d.lease && !d.lease.mine && p.approve_while_editing !== 'allow') {
    const holder = d.lease.holder_name || 'زميلك';
    return p.approve_while_editing === 'block'
      ? { kind: 'block', text: `${holder} يعدّلها الآن — انتظر حتى يتركها` }
      : { kind: 'ask', text: `${holder} يعدّلها الآن. اعتمد نسختك؟` };
  }
  return { kind: 'allow' };
}
