import { HeldPolicy } from '../../core/settings/held-policy';
import { Draft } from './draft';

/** An event older than this on first sight is remembered without a notice. */
const FIRST_SIGHT_MS = 120_000;

export interface NotifyContext {
  userId: string | number | null;
  /** Holds "sales.held_view_all". */
  manager: boolean;
  policy: Pick<HeldPolicy, 'notify_owner_on' | 'notify_managers_on'>;
  now: number;
}

const OWNER_TEXT: Record<string, string> = { opened: 'فتح', edited: 'عدّل', taken_over: 'استلم', approved: 'اعتمد', deleted: 'حذف' };

/** "المعلّقة 12" / "المؤقتة 12", else "الفاتورة". */
export function draftRef(d: Pick<Draft, 'kind' | 'number'>): string {
  if (d.number === null || d.number === undefined || d.number === '') return 'الفاتورة';
  return `${d.kind === 'draft' ? 'المؤقتة' : 'المعلّقة'} ${d.number}`;
}

const same = (a: unknown, b: unknown): boolean => a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b);

/** Decides, per draft, whether its last event is news for this user, and how to say it. */
export class DraftNotifier {
  private readonly seen = new Map<string, string>();

  check(d: Draft, ctx: NotifyContext): string | null {
    const at = d.last_event_at ?? '';
    if (!at) return null;
    const id = String(d.id);
    const before = this.seen.get(id);
    if (before === at) return null;
    this.seen.set(id, at);
    if (before === undefined && ctx.now - Date.parse(at) > FIRST_SIGHT_MS) return null;
    if (same(d.last_event_by, ctx.userId)) return null;
    const event = d.last_event ?? '';
    const actor = d.last_event_by_name || 'زميلك';
    const note = d.last_event_note || actor;
    const ref = draftRef(d);
    const managers = ctx.policy.notify_managers_on ?? [];
    if (event === 'overwritten' && ctx.manager && managers.includes('conflict')) {
      return `كُتب فوق تعديل في ${ref} — ${note}`;
    }
    const mine = same(d.assigned_to, ctx.userId) || (!d.assigned_to && same(d.created_by, ctx.userId));
    const ownerEvent = event === 'overwritten' ? 'edited' : event;
    if (mine && (ctx.policy.notify_owner_on ?? []).includes(ownerEvent) && OWNER_TEXT[ownerEvent]) {
      return `${actor} ${OWNER_TEXT[ownerEvent]} ${ref}`;
    }
    if (!ctx.manager) return null;
    if (event === 'conflict' && managers.includes('conflict')) return `تعارضٌ في ${ref} — ${note}`;
    if (event === 'double_approval' && managers.includes('double_approval')) return `اعتمادٌ مزدوج لـ${ref}: ${d.last_event_note ?? ''}`;
    if (event === 'stale' && managers.includes('stale')) return `${ref} صارت متروكة`;
    if (event === 'deleted' && managers.includes('deleted')) return `${actor} حذف ${ref}`;
    return null;
  }
}
