import { MoneyDecimals, moneyToText } from '../../core/money';
import { readMoneyEntry } from '../../shared/input/decimal-entry';

export type AssetStatus = 'available' | 'in_use' | 'maintenance' | 'damaged' | 'disposed';

export interface Asset {
  id: number | string;
  name: string;
  category: number | string | null;
  category_name?: string | null;
  asset_code?: string;
  serial_number?: string;
  barcode?: string;
  brand?: string;
  model_number?: string;
  purchase_date?: string | null;
  purchase_price: string;
  current_value: string;
  accumulated_depreciation?: string;
  lifespan_months?: number;
  salvage_value?: string;
  status: AssetStatus;
  branch?: number | string | null;
  branch_name?: string | null;
  department?: string;
  location_details?: string;
  assigned_to?: number | string | null;
  custodian?: number | string | null;
  assigned_to_name?: string | null;
  warranty_expiry_date?: string | null;
  notes?: string;
  qr_data?: string;
  maintenance_records?: Maintenance[];
  movement_logs?: { reason: string; moved_at: string; from_location?: string; to_location?: string; from_custodian_name?: string | null; to_custodian_name?: string | null }[];
}

export interface AssetCategory {
  id: number | string;
  name: string;
  code?: string;
  description?: string;
  depreciation_rate_percent: string | number;
  default_lifespan_months: number;
  is_active: boolean;
  assets_count?: number;
}

export interface Maintenance {
  id: number | string;
  asset: number | string;
  asset_name?: string;
  maintenance_type: 'preventive' | 'corrective' | 'inspection';
  maintenance_type_display?: string;
  maintenance_date: string;
  description: string;
  cost: string;
  technician?: string;
  next_maintenance_date?: string | null;
  status: 'completed' | 'in_progress' | 'scheduled';
}

export interface AuditItem {
  asset_code: string;
  asset_name: string;
  serial_number?: string;
  current_location?: string;
  status: 'matched' | 'relocated' | 'missing' | 'pending';
  status_display?: string;
  scanned_at?: string | null;
}

export interface AuditSession {
  id: number | string;
  title: string;
  status: string;
  department?: string;
  total_expected: number;
  total_matched: number;
  total_relocated: number;
  total_missing: number;
  items: AuditItem[];
}

export const STATUS_LABELS: Record<AssetStatus, string> = {
  available: 'متاح', in_use: 'في العهدة', maintenance: 'قيد الصيانة', damaged: 'تالف / معطل', disposed: 'مستبعد / مباع',
};

export const MAINTENANCE_TYPES = { preventive: 'وقائية دورية', corrective: 'إصلاح علاجي / طارئ', inspection: 'فحص ومعايرة' } as const;

export const codeOf = (a: Pick<Asset, 'asset_code' | 'id'>): string => a.asset_code || `AST-${a.id}`;

/** The text of an asset's QR code: its own, else code, serial and name. */
export function qrText(a: Pick<Asset, 'qr_data' | 'asset_code' | 'id' | 'serial_number' | 'name'>): string {
  return a.qr_data || `ASSET:${a.asset_code || a.id}|SN:${a.serial_number ?? ''}|NAME:${a.name}`;
}

export interface AssetFilters {
  category: string;
  branch: string;
  status: string;
  search: string;
}

/** The register filtered in the page: "all" or empty is no filter; the search looks through names, codes and places. */
export function filterAssets(list: readonly Asset[], f: AssetFilters): Asset[] {
  const q = f.search.trim().toLowerCase();
  const on = (v: string) => v !== '' && v !== 'all';
  return list.filter((a) => (!on(f.category) || String(a.category) === f.category) && (!on(f.branch) || String(a.branch) === f.branch) && (!on(f.status) || a.status === f.status)
    && (!q || [a.name, a.asset_code, a.serial_number, a.barcode, a.department, a.location_details, a.brand].some((v) => (v ?? '').toLowerCase().includes(q))));
}

export interface AssetDraft {
  name: string; category: string; asset_code: string; serial_number: string; brand: string; model_number: string; purchase_date: string;
  purchase_price: string; current_value: string; lifespan_months: string; salvage_value: string; status: AssetStatus;
  department: string; location_details: string; warranty_expiry_date: string; notes: string;
}

export function blankAsset(today: string): AssetDraft {
  return { name: '', category: '', asset_code: '', serial_number: '', brand: '', model_number: '', purchase_date: today, purchase_price: '', current_value: '',
    lifespan_months: '60', salvage_value: '0', status: 'in_use', department: '', location_details: '', warranty_expiry_date: '', notes: '' };
}

/** A typed price: while creating, the book value follows it until the book value is edited. */
export function typePrice(d: AssetDraft, price: string, creating: boolean, bookEdited: boolean): AssetDraft {
  return { ...d, purchase_price: price, ...(creating && !bookEdited ? { current_value: price } : {}) };
}

const amount = (text: string, decimals: MoneyDecimals) => readMoneyEntry(text || '0', decimals);

export function assetFormError(d: AssetDraft, decimals: MoneyDecimals): string | null {
  if (!d.name.trim()) return 'الرجاء إدخال اسم الأصل';
  const p = amount(d.purchase_price, decimals);
  if (!p || !p.ok) return 'الرجاء إدخال تكلفة شراء صحيحة';
  const b = amount(d.current_value || d.purchase_price, decimals);
  if (!b || !b.ok) return 'الرجاء إدخال قيمة دفترية صحيحة';
  return null;
}

/** The body of a save: empty texts left out; numbers default to 0, the lifespan to 60, the book value to the price. */
export function assetBody(d: AssetDraft, decimals: MoneyDecimals): Record<string, unknown> {
  const money = (t: string) => { const r = amount(t, decimals); return moneyToText(r?.ok ? r.value : 0, decimals); };
  const body: Record<string, unknown> = {
    purchase_price: money(d.purchase_price), current_value: money(d.current_value || d.purchase_price), salvage_value: money(d.salvage_value),
    lifespan_months: Number.parseInt(d.lifespan_months, 10) > 0 ? Number.parseInt(d.lifespan_months, 10) : 60, status: d.status,
  };
  for (const k of ['name', 'category', 'asset_code', 'serial_number', 'brand', 'model_number', 'purchase_date', 'department', 'location_details', 'warranty_expiry_date', 'notes'] as const) {
    if (d[k].trim()) body[k] = d[k].trim();
  }
  return body;
}

/**
 * The codes of an audit's scans on their way: a code already in flight is
 * not sent again (a scanner that repeats its Enter).
 */
export class ScanGate {
  private readonly flying = new Set<string>();

  /** True when the scan may be sent now; the caller must `done` it. */
  take(code: string): boolean {
    const c = code.trim();
    if (!c || this.flying.has(c)) return false;
    this.flying.add(c);
    return true;
  }

  done(code: string): void {
    this.flying.delete(code.trim());
  }
}
