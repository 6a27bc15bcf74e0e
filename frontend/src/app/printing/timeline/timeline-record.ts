import { moneyToText, toThousandthsOr } from '../../core/money';

type Rec = Record<string, unknown>;

export interface TimelineDiff {
  header_changes?: { field: string; label: string; before: unknown; after: unknown }[];
  item_changes?: { added?: Rec[]; removed?: Rec[]; modified?: (Rec & { changes?: { field: string; label: string; before: unknown; after: unknown }[] })[] };
  payment_changes?: { before: unknown; after: unknown }[];
}

export interface TimelineEvent {
  id: string;
  phase: 'pre_approval' | 'post_approval';
  category: string;
  event: string;
  label: string;
  tone: 'brand' | 'info' | 'warning' | 'danger' | 'neutral';
  timestamp: string | null;
  user_name?: string | null;
  device?: string | null;
  invoice_serial?: string | null;
  version_label?: string | null;
  amount?: string | null;
  amount_before?: string | null;
  amount_delta?: string | null;
  summary?: string | null;
  note?: string | null;
  reason?: string | null;
  payload_compacted?: boolean;
  printed_before_edit?: boolean;
  printed_before_cancel?: boolean;
  matches_approved?: boolean | null;
  diff?: TimelineDiff | null;
  related_document?: { type: string; id: string; serial: string } | null;
}

export interface TimelineVersion {
  version: number;
  id: string;
  serial: string;
  amount: string;
  is_cancelled: boolean;
  is_current: boolean;
  sale_date?: string | null;
  purchase_date?: string | null;
  created_at?: string | null;
  created_by_name?: string | null;
}

export interface TimelineRecord {
  document_type: 'sale' | 'purchase';
  current_id: string;
  current_serial: string;
  latest_active_id: string;
  latest_active_serial: string;
  is_viewing_older_version: boolean;
  offline_fallback: boolean;
  summary: Rec;
  permissions: { can_view_pre_approval: boolean; can_view_sensitive_audit: boolean };
  versions: TimelineVersion[];
  events: TimelineEvent[];
}

function str(r: Rec, key: string): string {
  const v = r[key];
  return typeof v === 'string' ? v.trim() : typeof v === 'number' && Number.isFinite(v) ? String(v) : '';
}

function yes(v: unknown): boolean {
  return v === true || v === 'true' || v === 1;
}

function ms(text: string): number | null {
  const t = text ? Date.parse(text) : NaN;
  return Number.isFinite(t) ? t : null;
}

export function hasDiff(e: TimelineEvent): boolean {
  const d = e.diff;
  if (!d) return false;
  const items = d.item_changes ?? {};
  return [d.header_changes, items.added, items.removed, items.modified, d.payment_changes].some((l) => Array.isArray(l) && l.length > 0);
}

const twoDecimals = (v: unknown) => moneyToText(toThousandthsOr(v), 2);

/** A short timeline of a sale built from the copy the device holds. */
export function localSaleTimeline(sale: Rec, formatMoney: (amount: string) => string): TimelineRecord {
  const id = str(sale, 'id');
  const serial = str(sale, 'serial') || str(sale, 'local_receipt_number');
  const opened = str(sale, 'opened_at');
  const approved = str(sale, 'original_created_at') || str(sale, 'created_at') || str(sale, 'sale_date');
  const amount = twoDecimals(sale['amount']);
  const user = str(sale, 'created_by_name') || '—';
  const openedMs = ms(opened);
  const approvedMs = ms(approved);
  const duration = openedMs !== null && approvedMs !== null && approvedMs >= openedMs ? Math.floor((approvedMs - openedMs) / 1000) : null;
  const printCount = Number(sale['print_count']) || 0;
  const cancelled = yes(sale['is_cancelled']);
  const returned = yes(sale['has_returns']);
  const edited = !!str(sale, 'edited_from');
  const events: TimelineEvent[] = [];
  const base = { user_name: user, invoice_serial: serial || null };
  if (opened) {
    events.push({
      ...base, id: 'local-opened', phase: 'pre_approval', category: 'handoff', event: 'opened', tone: 'neutral', timestamp: opened,
      label: str(sale, 'source_draft_id') ? 'فُتحت من معلّقة/مؤقتة' : 'فُتحت الفاتورة',
      summary: 'التفاصيل الكاملة لما قبل الاعتماد تظهر عند عودة الاتصال',
    });
  }
  events.push({
    ...base, id: 'local-approved', phase: 'post_approval', category: 'approval', event: 'approved', tone: 'brand', timestamp: approved || null,
    label: serial ? 'حُفظت الفاتورة ' + serial : 'حُفظت الفاتورة', amount, summary: 'القيمة: ' + formatMoney(amount),
    note: edited ? 'نسخة معدّلة عن فاتورة سابقة (سلسلة الفروقات تتطلّب اتصالاً)' : null,
  });
  if (printCount > 0) {
    events.push({
      ...base, id: 'local-printed', phase: 'post_approval', category: 'print', event: 'printed', tone: 'info',
      timestamp: str(sale, 'first_printed_at') || str(sale, 'last_printed_at') || approved || null,
      label: printCount > 1 ? `طُبعت (${printCount} مرّة)` : 'طُبعت الفاتورة', summary: 'عدد مرّات الطباعة: ' + printCount,
    });
  }
  if (cancelled) {
    events.push({
      ...base, id: 'local-cancelled', phase: 'post_approval', category: 'cancel', event: 'cancelled', tone: 'danger',
      timestamp: str(sale, 'updated_at') || approved || null, label: 'ملغاة', summary: 'الفاتورة ملغاة',
    });
  }
  const version = edited ? 2 : 1;
  return {
    document_type: 'sale', current_id: id, current_serial: serial, latest_active_id: id, latest_active_serial: serial,
    is_viewing_older_version: false, offline_fallback: true,
    summary: {
      opened_at: opened || null, approved_at: approved || null, sale_date: str(sale, 'sale_date') || approved || null,
      duration_to_approve_seconds: duration, came_from_draft: !!str(sale, 'source_draft_id'), draft_number: null, draft_kind: null,
      draft_revisions_count: 0, proforma_prints_count: 0, post_approval_edits_count: edited ? 1 : 0, returns_count: returned ? 1 : 0,
      print_count: printCount, first_printed_at: str(sale, 'first_printed_at') || null, last_printed_at: str(sale, 'last_printed_at') || null,
      status: cancelled ? 'cancelled' : returned ? 'returned' : 'active', current_version: version, total_versions: version,
    },
    permissions: { can_view_pre_approval: true, can_view_sensitive_audit: false },
    versions: [{ version, id, serial, amount, is_cancelled: cancelled, is_current: true, sale_date: str(sale, 'sale_date') || null, created_at: approved || null, created_by_name: user }],
    events,
  };
}

/** A short timeline of a purchase built from the copy the device holds. */
export function localPurchaseTimeline(purchase: Rec): TimelineRecord {
  const id = str(purchase, 'id') || str(purchase, 'client_uuid') || 'offline';
  const serial = str(purchase, 'serial') || str(purchase, 'invoice_serial') || str(purchase, 'invoice_number');
  const user = str(purchase, 'created_by_name') || str(purchase, 'created_by') || 'المستخدم';
  const opened = str(purchase, 'opened_at');
  const created = str(purchase, 'created_at');
  const openedMs = ms(opened);
  const createdMs = ms(created);
  const duration = openedMs !== null && createdMs !== null && createdMs >= openedMs ? Math.round((createdMs - openedMs) / 1000) : null;
  const supplier = str(purchase, 'supplier_name');
  const amount = twoDecimals(purchase['amount']);
  const cancelled = yes(purchase['is_cancelled']);
  const base = { user_name: user, invoice_serial: serial || null };
  const events: TimelineEvent[] = [];
  if (opened && created && opened !== created) {
    events.push({
      ...base, id: 'local-opened', phase: 'pre_approval', category: 'draft_edit', event: 'opened', tone: 'neutral', timestamp: opened,
      label: 'بدء تجهيز فاتورة الشراء', version_label: 'بدء التجهيز',
      summary: supplier ? `فتح فاتورة شراء (${supplier})` : 'فتح نموذج فاتورة الشراء',
    });
  }
  events.push({
    ...base, id: 'local-approved', phase: 'post_approval', category: 'approval', event: 'approved', tone: 'brand', timestamp: created || null,
    label: 'اعتماد فاتورة الشراء', amount, summary: supplier ? 'فاتورة شراء من ' + supplier : 'فاتورة محفوظة محلياً (دون اتصال بالخادم)',
    note: str(purchase, 'note') || str(purchase, 'notes') || null,
  });
  if (cancelled) {
    events.push({ ...base, id: 'local-cancelled', phase: 'post_approval', category: 'cancel', event: 'cancelled', tone: 'danger', timestamp: str(purchase, 'updated_at') || created || null, label: 'إلغاء فاتورة الشراء', summary: 'الفاتورة ملغاة' });
  }
  return {
    document_type: 'purchase', current_id: id, current_serial: serial, latest_active_id: id, latest_active_serial: serial,
    is_viewing_older_version: false, offline_fallback: true,
    summary: {
      opened_at: opened || null, approved_at: created || null, purchase_date: str(purchase, 'purchase_date') || null,
      duration_to_approve_seconds: duration, came_from_draft: false, payments_count: Array.isArray(purchase['payments']) ? (purchase['payments'] as unknown[]).length : 0,
      post_approval_edits_count: 0, returns_count: 0, status: cancelled ? 'cancelled' : 'active', current_version: 1, total_versions: 1,
    },
    permissions: { can_view_pre_approval: true, can_view_sensitive_audit: false },
    versions: [{ version: 1, id, serial, amount, is_cancelled: cancelled, is_current: true, purchase_date: str(purchase, 'purchase_date') || null, created_at: created || null, created_by_name: user }],
    events,
  };
}

// ---- durations -------------------------------------------------------------

function counted(n: number, one: string, oneAfterAnd: string, two: string, few: string, many: string, afterAnd: boolean): string {
  if (n === 1) return afterAnd ? oneAfterAnd : one;
  if (n === 2) return two;
  return n <= 10 ? `${n} ${few}` : `${n} ${many}`;
}

const minutes = (n: number, after = false) => counted(n, 'دقيقة واحدة', 'دقيقة', 'دقيقتان', 'دقائق', 'دقيقة', after);
const hours = (n: number, after = false) => counted(n, 'ساعة واحدة', 'ساعة', 'ساعتان', 'ساعات', 'ساعة', after);
const days = (n: number, after = false) => counted(n, 'يوم واحد', 'يوم', 'يومان', 'أيام', 'يوماً', after);

/** How long an invoice took from opening to approval, in words. */
export function durationText(seconds: unknown): string {
  const s = typeof seconds === 'number' ? seconds : typeof seconds === 'string' && seconds.trim() ? Number(seconds) : NaN;
  if (!Number.isFinite(s) || s < 0) return '—';
  if (s < 60) return s <= 5 ? 'لحظي' : 'أقل من دقيقة';
  if (s < 3600) return minutes(Math.floor(s / 60));
  if (s < 86400) {
    const h = Math.floor(s / 3600);
    const m = Math.floor((s % 3600) / 60);
    return hours(h) + (m ? ' و' + minutes(m, true) : '');
  }
  const d = Math.floor(s / 86400);
  const h = Math.floor((s % 86400) / 3600);
  return days(d) + (h ? ' و' + hours(h, true) : '');
}

// ---- summary chips, devices, compact events, filters -------------------------

export type ChipKind = 'added' | 'removed' | 'changed' | 'info';

export function chipKind(part: string): ChipKind {
  const p = part.trim();
  if (/^\+\D/.test(p) || /^\+\s*\d+\s+صنف/.test(p)) return 'added';
  if (/^−\S/.test(p) || /^- \D/.test(p) || /^-\s*\d+\s+صنف/.test(p)) return 'removed';
  if (p.includes('←') || /(^|\s)\S+\s+من\s.*\sإلى\s+\S+/.test(p) || /(^|\s)(تعديل|تغيّر|تغيّرت)(\s|$)/.test(p)) return 'changed';
  return 'info';
}

/** The summary as chips, or null when no part is marked (it then shows as plain text). */
export function summaryChips(summary: string | null | undefined): { text: string; kind: ChipKind }[] | null {
  if (!summary) return null;
  const parts = summary.split(/[،·]/).map((p) => p.trim()).filter(Boolean).map((text) => ({ text, kind: chipKind(text) }));
  return parts.some((p) => p.kind !== 'info') ? parts : null;
}

const MACHINE_ID = /^(?:(?:web|mob|mobile|app|dev|pos-dev|android|ios)[-_])?(?:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}|[0-9a-f]{16,}|[a-z0-9]{20,})$/i;

/** The device worth showing: none when blank or a machine identifier. */
export function shownDevice(device: string | null | undefined): string | null {
  const d = device?.trim();
  return d && !MACHINE_ID.test(d) ? d : null;
}

const COMPACT_EVENTS = new Set(['opened', 'unlocked', 'handed_off', 'taken_over', 'takeover_asked']);
const COMPACT_SUMMARIES = new Set(['', 'بداية تجهيز الفاتورة في نقطة البيع', 'بداية إضافة الأصناف قبل حفظها كمعلّقة/مؤقتة',
  'بداية إدخال بيانات الفاتورة قبل الحفظ والاعتماد', 'بداية إدخال أصناف الشراء قبل تعليقها']);

export function isCompact(e: TimelineEvent): boolean {
  const delta = Number(e.amount_delta ?? 0);
  return COMPACT_EVENTS.has(e.event) && !hasDiff(e) && !e.reason && !e.note && !(Number.isFinite(delta) && delta !== 0)
    && !e.printed_before_edit && !e.printed_before_cancel && !e.payload_compacted && COMPACT_SUMMARIES.has((e.summary ?? '').trim());
}

export type FilterKey = 'all' | 'pre_approval' | 'edits' | 'prints' | 'returns_cancel' | 'payments' | 'audit';

export const FILTERS: { key: FilterKey; label: string; matches: (e: TimelineEvent) => boolean }[] = [
  { key: 'all', label: 'الكل', matches: () => true },
  { key: 'pre_approval', label: 'قبل الاعتماد', matches: (e) => e.phase === 'pre_approval' },
  { key: 'edits', label: 'التعديلات', matches: (e) => ['draft_edit', 'sale_edit', 'purchase_edit', 'note'].includes(e.category) },
  { key: 'prints', label: 'الطباعة والمبدئية', matches: (e) => e.category === 'print' },
  { key: 'returns_cancel', label: 'المرتجعات والإلغاء', matches: (e) => e.category === 'return' || e.category === 'cancel' },
  { key: 'payments', label: 'الدفع والتحويلات', matches: (e) => e.category === 'payment' },
  { key: 'audit', label: 'التدقيق', matches: (e) => e.category === 'audit' },
];

/** The filters offered with their counts: "all" always, the others when they match an event. */
export function offeredFilters(events: readonly TimelineEvent[]): { key: FilterKey; label: string; count: number }[] {
  return FILTERS.map((f) => ({ key: f.key, label: f.label, count: events.filter(f.matches).length })).filter((f) => f.key === 'all' || f.count > 0);
}

/** The reference shown beside an event, unless its labels already carry it. */
export function eventReference(e: TimelineEvent, currentSerial: string): string | null {
  const ref = (e.invoice_serial || e.related_document?.serial || currentSerial || '').trim();
  if (!ref) return null;
  const version = e.version_label ?? '';
  if (version && (version === ref || version.includes(ref))) return null;
  return e.label.includes(ref) ? null : ref;
}

/** The ids of the last three events with a diff: they open expanded. */
export function initiallyExpanded(events: readonly TimelineEvent[]): Set<string> {
  return new Set(events.filter(hasDiff).slice(-3).map((e) => e.id));
}
