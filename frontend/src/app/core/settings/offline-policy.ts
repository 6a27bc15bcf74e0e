/**
 * The shop's offline policy: for each kind of write, whether it is saved
 * locally first, tried on the server first, or refused without the server.
 */

export type OfflineMode = 'local_first' | 'online_first' | 'online_only';
export type OfflinePreset = 'fast' | 'balanced' | 'strict';

export const OFFLINE_MODES: readonly OfflineMode[] = ['local_first', 'online_first', 'online_only'];
export const OFFLINE_PRESETS: readonly OfflinePreset[] = ['fast', 'balanced', 'strict'];

/** The working form every screen reads: every action with its mode. */
export interface OfflinePolicy {
  preset: OfflinePreset;
  onlineFirstTimeoutSec: number;
  actions: Record<string, OfflineMode>;
}

/** The stored form: only the actions whose mode differs from the preset's. */
export interface StoredOfflinePolicy {
  preset: OfflinePreset;
  online_first_timeout_sec: number;
  actions: Record<string, OfflineMode>;
}

export interface OfflineAction {
  readonly key: string;
  readonly label: string;
  /** Whether a pending document of this kind may be edited offline. */
  readonly editableOffline: boolean;
  readonly modes: readonly OfflineMode[];
  readonly balanced: OfflineMode;
  /** The outbox job types this action covers. */
  readonly jobTypes: readonly string[];
}

export interface OfflineActionGroup {
  readonly key: string;
  readonly label: string;
  readonly actions: readonly OfflineAction[];
}

/** Writes that move money or stock between places never save locally first. */
export const NEVER_LOCAL_FIRST: ReadonlySet<string> = new Set([
  'payment_mixed', 'supplier_payment_mixed', 'fund', 'fund_edit', 'fund_transfer', 'fund_deposit', 'stock_movement', 'stock_transfer',
]);

const BALANCED_LOCAL_FIRST = new Set(['sale', 'note_edit', 'payment', 'cash_movement', 'stocktake', 'general_note', 'attendance']);

/** Job types whose action key is not the type itself. */
const JOB_TYPES_OF: Readonly<Record<string, readonly string[]>> = {
  note_edit: ['sale_note_edit', 'payment_note_edit'],
  client_price: ['client_price_set', 'client_price_delete'],
  cheque_action: ['cheque_edit', 'cheque_clear', 'cheque_bounce', 'cheque_endorse'],
  general_note: ['note_create', 'note_delete'],
  attendance: ['attendance_check_in', 'attendance_check_out'],
};

function action(key: string, label: string, editableOffline = false): OfflineAction {
  return {
    key,
    label,
    editableOffline,
    modes: NEVER_LOCAL_FIRST.has(key) ? ['online_first', 'online_only'] : OFFLINE_MODES,
    balanced: BALANCED_LOCAL_FIRST.has(key) ? 'local_first' : 'online_first',
    jobTypes: JOB_TYPES_OF[key] ?? [key],
  };
}

export const OFFLINE_ACTION_GROUPS: readonly OfflineActionGroup[] = [
  { key: 'sales_pos', label: 'نقطة البيع والمبيعات', actions: [
    action('sale', 'فاتورة بيع جديدة', true), action('sale_edit', 'تعديل فاتورة بيع', true),
    action('sale_cancel', 'إلغاء فاتورة بيع'), action('note_edit', 'تعديل الملاحظات', true)] },
  { key: 'returns', label: 'المرتجعات', actions: [
    action('sale_return', 'مرتجع بيع', true), action('sale_return_edit', 'تعديل مرتجع بيع', true),
    action('sale_return_cancel', 'إلغاء مرتجع بيع'), action('purchase_return', 'مرتجع شراء', true),
    action('purchase_return_edit', 'تعديل مرتجع شراء', true), action('purchase_return_cancel', 'إلغاء مرتجع شراء')] },
  { key: 'payments_funds', label: 'السندات والصناديق', actions: [
    action('payment', 'سند قبض / صرف زبون', true), action('payment_edit', 'تعديل سند زبون', true),
    action('payment_cancel', 'إلغاء سند زبون'), action('payment_mixed', 'سند قبض زبون متعدد الوسائل'),
    action('supplier_payment', 'سند دفع لمورّد', true), action('supplier_payment_edit', 'تعديل سند مورّد', true),
    action('supplier_payment_cancel', 'إلغاء سند مورّد'), action('supplier_payment_mixed', 'دفعة مورّد مختلطة'),
    action('cheque', 'تسجيل شيك'), action('cheque_action', 'تحصيل وتعديل الشيكات', true),
    action('fund', 'إنشاء صندوق', true), action('fund_edit', 'تعديل صندوق', true),
    action('fund_transfer', 'تحويل بين الصناديق'), action('fund_transfer_cancel', 'إلغاء تحويل بين الصناديق'),
    action('fund_deposit', 'إيداع في صندوق'), action('fund_deposit_cancel', 'إلغاء إيداع في صندوق')] },
  { key: 'purchases_expenses', label: 'المشتريات والمصاريف', actions: [
    action('purchase', 'فاتورة شراء جديدة', true), action('purchase_edit', 'تعديل فاتورة شراء', true),
    action('purchase_cancel', 'إلغاء فاتورة شراء'), action('expense', 'تسجيل مصروف', true),
    action('expense_edit', 'تعديل مصروف', true), action('expense_cancel', 'إلغاء مصروف'),
    action('expense_category', 'إنشاء تصنيف مصروف', true), action('expense_category_edit', 'تعديل تصنيف مصروف', true)] },
  { key: 'inventory_master', label: 'المخزون والبيانات الأساسية', actions: [
    action('client', 'إضافة زبون', true), action('client_edit', 'تعديل بيانات زبون', true),
    action('supplier', 'إضافة مورّد', true), action('supplier_edit', 'تعديل بيانات مورّد', true),
    action('product', 'إضافة صنف', true), action('product_edit', 'تعديل صنف أو سعر', true),
    action('product_category', 'إنشاء فئة أصناف', true), action('product_category_edit', 'تعديل فئة أصناف', true),
    action('stock_movement', 'تسوية / حركة مخزون'), action('stock_transfer', 'تحويل بين المخازن'),
    action('stock_transfer_cancel', 'إلغاء تحويل مخزني'), action('client_price', 'الأسعار الخاصة للزبائن')] },
  { key: 'shifts_stocktake', label: 'الورديات والجرد', actions: [
    action('shift_open', 'فتح وردية'), action('shift_close', 'إغلاق وردية'), action('cash_movement', 'حركة نقد بالدرج'),
    action('stocktake', 'عدّ الجرد المخزني'), action('general_note', 'الملاحظات العامة'), action('attendance', 'الحضور والانصراف')] },
];

export const OFFLINE_ACTIONS: readonly OfflineAction[] = OFFLINE_ACTION_GROUPS.flatMap((g) => g.actions);
const ACTION_BY_KEY = new Map(OFFLINE_ACTIONS.map((a) => [a.key, a]));
const ACTION_BY_JOB_TYPE = new Map(OFFLINE_ACTIONS.flatMap((a) => a.jobTypes.map((t) => [t, a.key] as const)));

const PRESET_TIMEOUTS: Readonly<Record<OfflinePreset, number>> = { fast: 8, balanced: 15, strict: 25 };
const STRICT_ONLINE_FIRST = new Set(['sale', 'payment', 'note_edit']);

export const DEFAULT_ONLINE_FIRST_TIMEOUT_SEC = 15;

function presetMode(preset: OfflinePreset, a: OfflineAction): OfflineMode {
  switch (preset) {
    case 'fast': return a.modes.includes('local_first') ? 'local_first' : 'online_first';
    case 'strict': return STRICT_ONLINE_FIRST.has(a.key) ? 'online_first' : 'online_only';
    default: return a.balanced;
  }
}

/** Every action with its mode under the preset. */
export function presetModes(preset: OfflinePreset): Record<string, OfflineMode> {
  return Object.fromEntries(OFFLINE_ACTIONS.map((a) => [a.key, presetMode(preset, a)]));
}

export function presetTimeout(preset: OfflinePreset): number {
  return PRESET_TIMEOUTS[preset];
}

/** The preset with its time-out and modes. */
export function presetPolicy(preset: OfflinePreset): OfflinePolicy {
  return { preset, onlineFirstTimeoutSec: presetTimeout(preset), actions: presetModes(preset) };
}

function readPreset(value: unknown): OfflinePreset {
  return value === 'fast' || value === 'strict' ? value : 'balanced';
}

function absent(value: unknown): boolean {
  return value === null || value === undefined || typeof value === 'boolean' || value === '';
}

/** The online-first time-out in whole seconds, held within 3..30 (15 when unreadable). */
export function normaliseTimeout(value: unknown): number {
  if (absent(value)) return DEFAULT_ONLINE_FIRST_TIMEOUT_SEC;
  const n = Number(value);
  if (!Number.isFinite(n)) return DEFAULT_ONLINE_FIRST_TIMEOUT_SEC;
  return Math.min(30, Math.max(3, Math.round(n)));
}

function isMode(value: unknown): value is OfflineMode {
  return typeof value === 'string' && (OFFLINE_MODES as readonly string[]).includes(value);
}

function asObject(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

/** The working form of a stored, partial or missing policy. */
export function normaliseOfflinePolicy(input: unknown): OfflinePolicy {
  const raw = asObject(input);
  const preset = readPreset(raw['preset']);
  const stored = raw['online_first_timeout_sec'] !== undefined ? raw['online_first_timeout_sec'] : raw['onlineFirstTimeoutSec'];
  const actions = presetModes(preset);
  for (const [key, mode] of Object.entries(asObject(raw['actions']))) {
    if (!isMode(mode)) continue;
    if (mode === 'local_first' && NEVER_LOCAL_FIRST.has(key)) continue;
    actions[key] = mode;
  }
  return { preset, onlineFirstTimeoutSec: absent(stored) ? presetTimeout(preset) : normaliseTimeout(stored), actions };
}

/** The form the server keeps: the preset, the time-out and only the overrides. */
export function serialiseOfflinePolicy(policy: OfflinePolicy): StoredOfflinePolicy {
  const preset = readPreset(policy.preset);
  const base = presetModes(preset);
  const actions: Record<string, OfflineMode> = {};
  for (const [key, mode] of Object.entries(policy.actions ?? {})) {
    if (!isMode(mode) || (mode === 'local_first' && NEVER_LOCAL_FIRST.has(key))) continue;
    if (base[key] !== mode) actions[key] = mode;
  }
  return { preset, online_first_timeout_sec: normaliseTimeout(policy.onlineFirstTimeoutSec), actions };
}

/** Whether a value already is the working form (it has both `actions` and `onlineFirstTimeoutSec`). */
export function isWorkingPolicy(value: unknown): value is OfflinePolicy {
  const o = asObject(value);
  return 'actions' in o && 'onlineFirstTimeoutSec' in o;
}

/** The action key that governs an outbox job type ("inventory_transfer" is the old name of "stock_transfer"). */
export function actionKeyForJobType(jobType: string): string | undefined {
  const type = jobType === 'inventory_transfer' ? 'stock_transfer' : jobType;
  return ACTION_BY_JOB_TYPE.get(type);
}

export function offlineAction(key: string): OfflineAction | undefined {
  return ACTION_BY_KEY.get(key);
}

/** The mode of a write: the action's own key, else the action covering the job type, else "online_first". */
export function resolveOfflineMode(policy: OfflinePolicy | null | undefined, key: string): OfflineMode {
  const actions = policy?.actions ?? {};
  const own = actions[key];
  if (isMode(own)) return own;
  const byType = actionKeyForJobType(key);
  const mode = byType ? actions[byType] : undefined;
  return isMode(mode) ? mode : 'online_first';
}

export interface OfflinePolicyWarning {
  code: string;
  severity: 'warning';
  message: string;
  actions: [string, string];
}

/** The create/edit pairs whose edit should not work offline while the create cannot, with the document's name. */
const CREATE_EDIT_PAIRS: readonly [string, string, string][] = [
  ['sale', 'sale_edit', 'فاتورة البيع'],
  ['sale_return', 'sale_return_edit', 'مرتجع البيع'],
  ['purchase', 'purchase_edit', 'فاتورة الشراء'],
  ['purchase_return', 'purchase_return_edit', 'مرتجع الشراء'],
  ['payment', 'payment_edit', 'سند الزبون'],
  ['supplier_payment', 'supplier_payment_edit', 'سند المورّد'],
  ['fund', 'fund_edit', 'الصندوق'],
  ['client', 'client_edit', 'الزبون'],
  ['supplier', 'supplier_edit', 'المورّد'],
  ['product', 'product_edit', 'الصنف'],
  ['product_category', 'product_category_edit', 'فئة الأصناف'],
  ['expense', 'expense_edit', 'المصروف'],
  ['expense_category', 'expense_category_edit', 'تصنيف المصاريف'],
];

/**
 * The inconsistencies of a policy worth telling the manager about.
 * `shiftsEnabled` is true, false, or null when not known yet.
 */
export function offlinePolicyWarnings(policy: OfflinePolicy, shiftsEnabled: boolean | null): OfflinePolicyWarning[] {
  const mode = (key: string) => resolveOfflineMode(policy, key);
  const out: OfflinePolicyWarning[] = [];
  if (shiftsEnabled === true && mode('shift_open') === 'online_only' && mode('sale') !== 'online_only') {
    out.push({
      code: 'SHIFT_OPEN_ONLINE_ONLY_BLOCKS_OFFLINE_SALE', severity: 'warning', actions: ['shift_open', 'sale'],
      message: 'فتح الوردية مضبوط على «اتصال إلزامي» بينما يمكن البيع دون اتصال؛ لن يستطيع الكاشير البيع دون اتصال إلا إذا فُتحت الوردية مسبقاً.',
    });
  }
  if (shiftsEnabled !== false && mode('sale') === 'local_first' && mode('shift_close') === 'online_only') {
    out.push({
      code: 'SHIFT_CLOSE_ONLINE_ONLY_WITH_LOCAL_SALE', severity: 'warning', actions: ['sale', 'shift_close'],
      message: 'البيع مضبوط على «محلي أولاً» بينما إغلاق الوردية يحتاج «اتصال إلزامي»؛ قد تبقى فواتير بانتظار الإرسال عند إغلاق الوردية، أو يتعذّر الإغلاق دون اتصال.',
    });
  }
  for (const [create, edit, doc] of CREATE_EDIT_PAIRS) {
    if (mode(create) === 'online_only' && mode(edit) !== 'online_only') {
      out.push({
        code: 'OFFLINE_EDIT_WITHOUT_OFFLINE_CREATE_' + edit.toUpperCase(), severity: 'warning', actions: [create, edit],
        message: `تعديل ${doc} مسموح دون اتصال بينما إنشاؤه «اتصال إلزامي»؛ اجعل السياسة متّسقة أو امنع التعديل دون اتصال.`,
      });
    }
  }
  return out;
}
