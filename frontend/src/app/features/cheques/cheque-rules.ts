import type { ShareCard } from '../../domain/chat/chat-types';
import { ZERO, add, compare, toText, tryDecimal } from '../../core/money';
import type { OutboxJob } from '../../offline/store/job-row';

export type ChequeType = 'incoming' | 'outgoing';
export type ChequeStatus = 'received' | 'under_collection' | 'cleared' | 'bounced' | 'endorsed' | 'cancelled';
export type Cheque = Record<string, unknown>;

export const STATUS_LABELS: Record<ChequeStatus, string> = {
  received: 'مستلم', under_collection: 'برسم التحصيل', cleared: 'تم التحصيل', bounced: 'مرتد', endorsed: 'مُظهَّر لمورّد', cancelled: 'ملغي',
};

/** A status as read (from the server or the mirror); anything unknown counts as under collection. */
export function statusOf(raw: unknown): ChequeStatus {
  return (Object.keys(STATUS_LABELS) as ChequeStatus[]).includes(raw as ChequeStatus) ? (raw as ChequeStatus) : 'under_collection';
}

/** A label as shown: without emoji. */
export function plainLabel(text: unknown): string {
  return String(text ?? '').replace(/[\u{1F300}-\u{1FAFF}\u{2600}-\u{27BF}]/gu, '').replace(/\uFE0F/g, '').trim();
}

export function labelOf(c: Cheque): string {
  return plainLabel(c['status_label']) || STATUS_LABELS[statusOf(c['status'])];
}

const amountOf = (c: Cheque) => tryDecimal(String(c['amount'] ?? '0')) ?? ZERO;

/** The totals over the shown rows, exact, at two decimals. */
export function chequeTotals(rows: readonly Cheque[]): { all: string; awaiting: string; cleared: string; bounced: string } {
  const by = (pick: (s: ChequeStatus) => boolean) => toText(rows.filter((c) => pick(statusOf(c['status']))).reduce((t, c) => add(t, amountOf(c)), ZERO), 2);
  return { all: by(() => true), awaiting: by((s) => s === 'received' || s === 'under_collection'), cleared: by((s) => s === 'cleared'), bounced: by((s) => s === 'bounced') };
}

const dayNumber = (day: string) => {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(day);
  return m ? Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) / 86_400_000 : null;
};

/** Due within the next five days, strictly after the shop's today. */
export function isNearDue(due: unknown, today: string): boolean {
  const d = dayNumber(String(due ?? ''));
  const t = dayNumber(today);
  return d !== null && t !== null && d > t && d - t <= 5;
}

export type ChequeAction = 'collect' | 'endorse' | 'bounce' | 'pay' | 'cancel';

/** What a cheque offers to a user with the given rights. */
export function chequeActions(c: Cheque, can: (code: string) => boolean): ChequeAction[] {
  const s = statusOf(c['status']);
  const open = s === 'received' || s === 'under_collection';
  const out: ChequeAction[] = [];
  const process = can('cheques.process');
  if (c['type'] === 'outgoing') {
    if (process && open) out.push('pay');
    if (can('cheques.manage') && s !== 'cancelled' && s !== 'cleared') out.push('cancel');
  } else {
    if (process && open) out.push('collect', 'endorse');
    if (process && s !== 'bounced' && s !== 'cancelled') out.push('bounce');
  }
  return out;
}

const ACTION_OF: Record<string, (c: Cheque, job: OutboxJob) => Cheque> = {
  cheque_edit: (c, j) => ({ ...c, ...j.payload }),
  cheque_clear: (c, j) => ({ ...c, status: 'cleared', status_label: c['type'] === 'outgoing' ? 'مصروف' : 'محصّل', cleared_at: new Date(j.created_at).toISOString(),
    ...(j.payload['fund_id'] ? { fund: j.payload['fund_id'] } : {}) }),
  cheque_bounce: (c, j) => ({ ...c, status: 'bounced', status_label: 'مرتد', bounced_at: new Date(j.created_at).toISOString() }),
  cheque_endorse: (c, j) => ({ ...c, status: 'endorsed', status_label: 'مُظهَّر', ...(j.payload['supplier_id'] ? { supplier: j.payload['supplier_id'] } : {}) }),
};

/** The queued actions laid over the rows in the order they were made; each marks its row pending. */
export function applyPendingActions(rows: readonly Cheque[], jobs: readonly OutboxJob[]): Cheque[] {
  const out = rows.map((r) => ({ ...r }));
  const actions = jobs.filter((j) => ACTION_OF[j.type] && j.status !== 'sent').slice().sort((a, b) => a.created_at - b.created_at);
  for (const j of actions) {
    const i = out.findIndex((r) => String(r['id']) === String(j.entity_id ?? ''));
    if (i >= 0) out[i] = { ...ACTION_OF[j.type](out[i], j), is_pending_sync: true, local_pending: true };
  }
  return out;
}

export interface ChequeForm {
  type: ChequeType;
  cheque_number: string;
  bank_name: string;
  amount: string;
  due_date: string;
  drawer_name: string;
  beneficiary_name: string;
  notes: string;
}

/** The form after switching the type: the shop's name moves between beneficiary and drawer, a typed name stays. */
export function switchType(form: ChequeForm, type: ChequeType, shop: string): ChequeForm {
  if (form.type === type) return form;
  const next = { ...form, type };
  const [from, to] = type === 'outgoing' ? (['beneficiary_name', 'drawer_name'] as const) : (['drawer_name', 'beneficiary_name'] as const);
  if (form[from] === shop) next[from] = '';
  if (!form[to].trim()) next[to] = shop;
  return next;
}

export function blankForm(type: ChequeType, shop: string, today: string): ChequeForm {
  return { type, cheque_number: '', bank_name: '', amount: '', due_date: today, drawer_name: type === 'outgoing' ? shop : '', beneficiary_name: type === 'incoming' ? shop : '', notes: '' };
}

/** The form's error, or null: a number, an amount above zero (Arabic-Indic digits and "٫" read). */
export function chequeFormError(f: ChequeForm): string | null {
  if (!f.cheque_number.trim()) return 'يرجى إدخال رقم الشيك';
  const a = tryDecimal(f.amount.trim());
  if (!a || compare(a, ZERO) <= 0) return 'يرجى إدخال مبلغ صحيح للشيك';
  return null;
}

/** A new cheque's body: two-decimal amount, default bank and names, status by type. */
export function newChequeBody(f: ChequeForm, id: string, createdAt: string): Cheque {
  return {
    id, type: f.type, cheque_number: f.cheque_number.trim(), bank_name: f.bank_name.trim() || 'بنك عام', amount: toText(tryDecimal(f.amount.trim())!, 2), due_date: f.due_date,
    drawer_name: f.drawer_name.trim() || 'غير محدد', beneficiary_name: f.beneficiary_name.trim() || 'غير محدد', status: 'under_collection',
    status_label: f.type === 'incoming' ? 'برسم التحصيل' : 'محرر لمورد', notes: f.notes.trim(), created_at: createdAt,
  };
}

/** The fields an edit changed (amount at two decimals). */
export function changedFields(before: Cheque, f: ChequeForm): Cheque {
  const after: Cheque = { ...newChequeBody(f, String(before['id']), String(before['created_at'] ?? '')) };
  const out: Cheque = {};
  for (const k of ['type', 'cheque_number', 'bank_name', 'amount', 'due_date', 'drawer_name', 'beneficiary_name', 'notes']) {
    if (String(after[k] ?? '') !== String(before[k] ?? '')) out[k] = after[k];
  }
  return out;
}

/** Search in number, bank, drawer and beneficiary, lower case. */
export function matchesSearch(c: Cheque, text: string): boolean {
  const q = text.trim().toLowerCase();
  return !q || ['cheque_number', 'bank_name', 'drawer_name', 'beneficiary_name'].some((k) => String(c[k] ?? '').toLowerCase().includes(q));
}

/** A cheque on the server as a chat card: "شيك" and its number, the bank and the party, the amount. */
export function chequeShareCard(c: Cheque, money: (v: unknown) => string): ShareCard | null {
  if (c['is_pending_sync'] || c['is_offline'] || c['local_pending']) return null;
  const number = String(c['cheque_number'] ?? '');
  const party = String(c['client_name'] || c['supplier_name'] || ((c['type'] ?? 'incoming') === 'incoming' ? c['drawer_name'] : c['beneficiary_name']) || '');
  return {
    entityType: 'cheque', entityId: String(c['id']), title: `شيك ${number}`, reference: number,
    subtitle: [String(c['bank_name'] ?? ''), party, money(c['amount'])].filter(Boolean).join(' — '),
  };
}
