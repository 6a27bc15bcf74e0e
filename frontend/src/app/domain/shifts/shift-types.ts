/** A shift as the screens read it from the server (money values are decimal texts or numbers). */
export interface Shift {
  id: number | string;
  shift_number?: number;
  client_uuid?: string;
  user?: number | string | null;
  user_name?: string;
  warehouse?: number | string | null;
  warehouse_name?: string;
  warehouse_type?: string;
  fund?: number | string | null;
  status: 'open' | 'closed' | string;
  status_label?: string;
  opened_at?: string | null;
  opening_float?: string | number;
  open_note?: string;
  closed_at?: string | null;
  closed_by?: number | string | null;
  closed_by_name?: string;
  close_reason?: string;
  close_reason_label?: string;
  close_note?: string;
  counted_cash?: string | number | null;
  counted_by_currency?: Record<string, string> | null;
  expected_cash?: string | number | null;
  variance?: string | number | null;
  variance_label?: string | null;
  totals?: ShiftTotals | null;
  totals_by_currency?: Record<string, CurrencyTotals> | null;
  cash_movements?: CashMovement[];
  documents_count?: number;
  duration_hours?: number | null;
  is_stale?: boolean;
  auto_opened?: boolean;
  figures_hidden?: boolean;
  variance_hidden?: boolean;
  variance_settled?: boolean;
  settlement_type?: string | null;
  settlement_note?: string | null;
  settled_at?: string | null;
  is_offline?: boolean;
  created_at?: string;
  [extra: string]: unknown;
}

/** The money fields of a shift's totals, each a decimal text. */
export const TOTAL_FIELDS = [
  'opening_float', 'expected_cash', 'expected_bank', 'total_cash_sales', 'total_bank_sales', 'total_credit_sales',
  'total_client_receipts', 'total_client_disbursements', 'total_supplier_payments', 'total_expenses', 'total_cash_purchases',
  'total_drawer_add', 'total_drawer_auto_add', 'total_drawer_drop', 'total_fund_deposits', 'total_transfers_in',
  'total_transfers_out', 'total_partner_in', 'total_partner_out', 'total_sale_refunds', 'total_advance_repayments',
  'total_salary_payments', 'total_employee_advances', 'total_bank_returns',
] as const;

export type TotalField = (typeof TOTAL_FIELDS)[number];

export type ShiftTotals = { [K in TotalField]?: string } & {
  bank_returns_pending_count?: number;
  documents_count?: number;
  is_local_estimate?: boolean;
  counted_cash?: string | null;
  variance?: string | null;
  variance_label?: string | null;
  totals_by_currency?: Record<string, CurrencyTotals>;
  [extra: string]: unknown;
};

export type CurrencyTotals = { [K in TotalField]?: string } & {
  currency_code: string;
  counted_cash?: string | null;
  variance?: string | null;
  variance_label?: string | null;
  documents_count?: number;
  cash_sales?: string;
  client_receipts?: string;
  receipts?: string;
  expenses?: string;
  [extra: string]: unknown;
};

export interface CashMovement {
  id: number | string;
  client_uuid?: string;
  shift?: number | string;
  movement_type: 'add' | 'drop' | string;
  movement_type_label?: string;
  amount: string | number;
  note?: string;
  created_by?: number | string | null;
  created_by_name?: string;
  created_at?: string | null;
  is_offline?: boolean;
}

export interface ShiftTransaction {
  id: number | string;
  type: string;
  type_label: string;
  serial: string;
  date: string | null;
  amount: string;
  signed_amount: string;
  is_cancelled: boolean;
  notes: string;
  balance_before: string;
  balance_after: string;
}

export interface BankBreakdownRow {
  fund_name: string;
  sales_in?: string | number;
  returns_out?: string | number;
  receipts_in?: string | number;
  disbursements_out?: string | number;
  supplier_payments_out?: string | number;
  expenses_out?: string | number;
  purchases_out?: string | number;
  net_movement?: string | number;
}

export interface ShiftReport {
  shift: Shift;
  snapshot: ShiftTotals | null;
  recomputed: ShiftTotals | null;
  figures_hidden?: boolean;
  variance_hidden?: boolean;
  warning?: string | null;
  transactions?: ShiftTransaction[];
  bank_breakdown?: BankBreakdownRow[];
  [extra: string]: unknown;
}

export interface OpenShiftSummary {
  enabled: boolean;
  open_count: number;
  open_shifts: {
    id: number | string;
    shift_number?: number;
    user_name?: string;
    warehouse_name?: string;
    opened_at?: string | null;
    opening_float?: string | number;
    expected_cash?: string | number | null;
    documents_count?: number;
    duration_hours?: number | null;
    is_stale?: boolean;
  }[];
}

export interface ShiftPage {
  count: number;
  next: string | null;
  previous: string | null;
  results: Shift[];
}

/** A failure of a shift action, with the text shown to the user. */
export class ShiftError extends Error {
  override readonly name = 'ShiftError';
  constructor(message: string, readonly code?: string, readonly body?: unknown) {
    super(message);
  }
}
