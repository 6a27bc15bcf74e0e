import { HeldPolicy } from '../../core/settings/held-policy';
import { Draft } from '../drafts/draft';
import { approvedText } from '../drafts/session-rules';
import { UploadResult } from './held-invoice.service';

export type HoldEvent = 'leave' | 'switch' | 'background';
export type HoldDecision = 'hold' | 'ask' | 'confirm' | 'skip';

export const NO_HOLD_RIGHT = 'ليس لديك صلاحية تعليق واسترجاع الفواتير';
export const HOLD_PERMISSION = 'sales.hold_invoice';

/** What the shop's policy does with a cart of `lines` lines on each event. */
export function autoHoldDecision(policy: Pick<HeldPolicy, 'auto_hold_on_leave' | 'auto_hold_on_switch' | 'auto_hold_on_background' | 'auto_hold_min_lines'>,
  event: HoldEvent, lines: number): HoldDecision {
  if (lines <= 0) return 'skip';
  if (lines < Math.max(1, policy.auto_hold_min_lines)) return event === 'leave' ? 'confirm' : 'skip';
  if (event === 'switch') return policy.auto_hold_on_switch ? 'hold' : 'skip';
  if (event === 'background') return policy.auto_hold_on_background ? 'hold' : 'skip';
  return policy.auto_hold_on_leave === 'hold' ? 'hold' : policy.auto_hold_on_leave === 'ask' ? 'ask' : 'confirm';
}

/** The notice after a hold's upload: kept here, or how the server took it. */
export function holdOutcomeText(auto: boolean, result: Pick<UploadResult, 'saved'> & { draft?: Pick<Draft, 'outcome'> }): string {
  const prefix = auto ? 'عُلّقت الفاتورة السابقة تلقائياً' : 'عُلّقت الفاتورة';
  if (!result.saved) return `${prefix} على هذا الجهاز — تُشارَك حين يعود الاتصال`;
  switch (result.draft?.outcome) {
    case 'conflict': return `${prefix} — عدّلها غيرك في الوقت نفسه، فتعديلك محفوظ داخلها ينتظر الحسم`;
    case 'merged': return `${prefix} — ودُمج تعديلك مع تعديل زميلك`;
    case 'overwritten': return `${prefix} — وتعديل زميلك قبلك محفوظ في تاريخها`;
    case 'branched': return `${prefix} — نسخةً مربوطة بالأصل (عدّلها غيرك أو اعتُمدت)`;
    default: return `${prefix} — تظهر على كل الأجهزة`;
  }
}

const TWO_HOURS = 2 * 3_600_000;

/** Someone else has the draft open, less than two hours ago: their name. */
export function openedByOther(draft: Pick<Draft, 'opened_at' | 'opened_by_name' | 'opened_by'>, me: unknown, now: number): string | null {
  if (!draft.opened_at || !draft.opened_by_name) return null;
  if (me !== undefined && me !== null && String(draft.opened_by) === String(me)) return null;
  const at = Date.parse(draft.opened_at);
  return Number.isFinite(at) && now - at < TWO_HOURS ? draft.opened_by_name : null;
}

/** "فُتحت الفاتورة المعلّقة 12 — علّقها سامر · انتبه: ليلى فتحها أيضاً". */
export function resumedServerText(draft: Draft, me: unknown, now: number): string {
  const kind = draft.kind === 'draft' ? 'المؤقتة' : 'المعلّقة';
  let text = `فُتحت الفاتورة ${kind}${draft.number ? ` ${draft.number}` : ''}`;
  if (draft.created_by !== undefined && draft.created_by !== null && String(draft.created_by) !== String(me) && draft.created_by_name) {
    text += ` — ${draft.kind === 'draft' ? 'حفظها' : 'علّقها'} ${draft.created_by_name}`;
  }
  const other = openedByOther(draft, me, now);
  if (other) text += ` · انتبه: ${other} فتحها أيضاً`;
  return text;
}

/** Why a server row cannot be opened, or null. */
export function unavailableText(draft: Draft | null): string | null {
  if (!draft) return 'لم تعد هذه الفاتورة موجودة — حذفها أحد';
  if (draft.is_deleted) return 'محذوفة — استرجعها من اللوحة أوّلاً';
  if (draft.approved_at) return approvedText(draft);
  return null;
}
