import { OutboxJob } from '../../offline/store/job-row';
import { buildLocalShiftReport, LocalReportInput } from './local-shift-report';
import { moneyToText } from '../../core/money';
import { CashMovement, Shift, ShiftError, ShiftReport, TOTAL_FIELDS } from './shift-types';
import { TypedAmount } from './shift-inputs';

export const LOCAL_OPEN_LABEL = 'مفتوحة (محلية)';
export const OFFLINE_CLOSE_MESSAGE = 'تم إغلاق الوردية محلياً وستُزامَن تلقائياً عند عودة الاتصال';
export const ALREADY_OPEN_TEXT = 'لديك وردية مفتوحة بالفعل.';
export const MOVEMENT_LABELS: Readonly<Record<string, string>> = { add: 'إضافة للدرج', drop: 'تسليم للخزنة' };

/** What the offline operations need: the outbox, the server-corrected clock and new ids. */
export interface OfflineOpsDeps {
  addJob(type: string, payload: Record<string, unknown>, extra: { user_id?: string; client_uuid?: string }): Promise<number>;
  now(): number;
  uuid(): string;
}

const owner = (userId: string | undefined) => (userId && userId !== 'anon' ? { user_id: userId } : {});

/** Whether the outbox still holds a shift opened on this device and not closed there. */
export function hasLocalOpenShift(jobs: readonly OutboxJob[], userId: string | undefined): boolean {
  const closed = new Set(jobs.filter((j) => j.type === 'shift_close').map((j) => String(j.payload['shift_id'] ?? j.payload['shift'] ?? '')));
  return jobs.some((j) => j.type === 'shift_open' && j.status !== 'failed' && (!userId || !j.user_id || j.user_id === userId)
    && !closed.has(String(j.payload['id'] ?? '')) && !closed.has(String(j.payload['client_uuid'] ?? '')));
}

export interface OpenOfflineRequest {
  float: TypedAmount;
  note: string;
  warehouse?: number | string | null;
  fund?: number | string | null;
  userId?: string;
  userName?: string;
  decimals: number;
}

/** Opens a shift on the device: a `shift_open` job and the local shift it stands for. */
export async function openShiftOfflineOp(req: OpenOfflineRequest, deps: OfflineOpsDeps): Promise<Shift> {
  const id = deps.uuid();
  const openedAt = new Date(deps.now()).toISOString();
  const payload: Record<string, unknown> = {
    id, client_uuid: id, opening_float: req.float.number, open_note: req.note, opened_at: openedAt, recorded_on_device: true,
  };
  if (req.warehouse !== undefined && req.warehouse !== null && req.warehouse !== '') payload['warehouse'] = req.warehouse;
  if (req.fund !== undefined && req.fund !== null && req.fund !== '') payload['fund'] = req.fund;
  await deps.addJob('shift_open', payload, { ...owner(req.userId), client_uuid: id });
  const zero = moneyToText(0, req.decimals);
  const totals = Object.fromEntries(TOTAL_FIELDS.map((f) => [f, zero]));
  totals['opening_float'] = req.float.text;
  totals['expected_cash'] = req.float.text;
  return {
    id, client_uuid: id, shift_number: 0, status: 'open', status_label: LOCAL_OPEN_LABEL, user: req.userId ?? null, user_name: req.userName ?? '',
    warehouse: payload['warehouse'] as Shift['warehouse'] ?? null, fund: payload['fund'] as Shift['fund'] ?? null,
    opened_at: openedAt, opening_float: req.float.text, open_note: req.note, expected_cash: req.float.text,
    totals: { ...totals, documents_count: 0, is_local_estimate: true }, cash_movements: [], documents_count: 0, is_offline: true, created_at: openedAt,
  };
}

/** Records a cash movement on the device; the movement as the shift lists it. */
export async function cashMovementOfflineOp(shift: Shift, req: { movement_type: string; amount: TypedAmount; note: string; client_uuid: string; userId?: string },
  deps: OfflineOpsDeps): Promise<CashMovement> {
  const createdAt = new Date(deps.now()).toISOString();
  const jobId = await deps.addJob('cash_movement', {
    shift: shift.id, movement_type: req.movement_type, amount: req.amount.number, note: req.note, client_uuid: req.client_uuid, created_at: createdAt,
  }, { ...owner(req.userId), client_uuid: req.client_uuid });
  return {
    id: `offline-cm-${jobId}`, client_uuid: req.client_uuid, shift: shift.id, movement_type: req.movement_type,
    movement_type_label: MOVEMENT_LABELS[req.movement_type] ?? '', amount: req.amount.text, note: req.note, created_at: createdAt, is_offline: true,
  };
}

export interface OfflineCloseResult {
  status: 'success';
  shift: Shift;
  variance: string | null;
  variance_label: string | null;
  is_offline: true;
  report: ShiftReport;
  message: string;
}

/** Closes a shift on the device: its report with the count, and a `shift_close` job carrying the local totals. */
export async function closeShiftOfflineOp(
  report: Omit<LocalReportInput, 'closedAt' | 'countedCash'>,
  req: { counted: TypedAmount; note: string; countedByCurrency?: Record<string, TypedAmount>; userId?: string },
  deps: OfflineOpsDeps,
): Promise<OfflineCloseResult> {
  if (report.shift.status !== 'open') throw new ShiftError('لا توجد وردية مفتوحة لإغلاقها', 'NO_OPEN_SHIFT');
  const closedAt = new Date(deps.now()).toISOString();
  const byCurrency = req.countedByCurrency ? Object.fromEntries(Object.entries(req.countedByCurrency).map(([k, v]) => [k, v.text])) : undefined;
  const built = buildLocalShiftReport({ ...report, closedAt, closeNote: req.note, countedCash: req.counted.text, countedByCurrency: byCurrency ?? null });
  // The job keeps the full figures: the server compares them with its own, whatever this user may see.
  const full = buildLocalShiftReport({ ...report, closedAt, countedCash: req.counted.text, countedByCurrency: byCurrency ?? null, canViewExpected: true, canViewVariance: true });
  const uuid = deps.uuid();
  const payload: Record<string, unknown> = {
    shift_id: report.shift.id, counted_cash: req.counted.number, close_note: req.note, close_client_uuid: uuid, client_uuid: uuid,
    held_ack: true, closed_at: closedAt, recorded_on_device: true, local_totals: full.recomputed,
  };
  if (byCurrency) payload['counted_by_currency'] = byCurrency;
  await deps.addJob('shift_close', payload, { ...owner(req.userId), client_uuid: uuid });
  return {
    status: 'success', shift: built.shift,
    variance: report.canViewVariance ? built.shift.variance as string ?? null : null,
    variance_label: report.canViewVariance ? built.shift.variance_label ?? null : null,
    is_offline: true, report: built, message: OFFLINE_CLOSE_MESSAGE,
  };
}
