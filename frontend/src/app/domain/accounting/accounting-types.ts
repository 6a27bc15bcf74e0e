/** An account as the server gives it (the tree form carries `children`). */
export interface Account {
  id: number | string;
  code: string;
  name: string;
  account_type: AccountType;
  parent: number | string | null;
  is_postable: boolean;
  is_active: boolean;
  is_system?: boolean;
  is_control?: boolean;
  normal_balance?: 'debit' | 'credit';
  current_balance?: string;
  level?: number;
  children?: Account[];
}

export type AccountType = 'asset' | 'liability' | 'equity' | 'revenue' | 'expense';

export interface EntryLine {
  account_id?: number | string;
  account_code: string;
  account_name: string;
  debit: string;
  credit: string;
  description?: string;
}

export interface JournalEntry {
  id: number | string;
  entry_number: string;
  entry_date: string;
  description: string;
  reference_number?: string;
  status?: string;
  state?: string;
  reference_type?: string | null;
  source_type?: string | null;
  source_id?: number | string | null;
  reference_id?: number | string | null;
  reverses?: number | string | null;
  total_debit: string;
  total_credit: string;
  lines: EntryLine[];
}

export interface EntriesPage {
  count: number;
  next: string | null;
  results: JournalEntry[];
}

export interface EntryFilters {
  search?: string;
  status?: string;
  reference_type?: string;
  from?: string;
  to?: string;
}

export interface Period {
  id: number | string;
  start_date: string;
  end_date: string;
  state: 'open' | 'closed' | 'locked';
  closed_at?: string | null;
  closed_by?: string | null;
  updated_at?: string;
}

/** One line of an account's general-ledger statement. */
export interface LedgerLine {
  entry_id: number | string;
  entry_number: string;
  date: string;
  description: string;
  debit: string;
  credit: string;
  balance: string;
  source_type: string | null;
  source_id: number | string | null;
}

export interface LedgerStatement {
  account: Account;
  opening_balance: string;
  closing_balance: string;
  lines: LedgerLine[];
}

/** The body of a new manual entry. */
export interface ManualEntryBody {
  entry_date: string;
  description: string;
  reference_number: string;
  status: 'draft' | 'posted';
  client_uuid: string;
  lines: {
    account_id: number | string; debit: string; credit: string; description: string;
    warehouse_id: number | string | null; warehouse: number | string | null; cost_center_id: null;
  }[];
}
