import type { ControlledEntry } from '../../domain/pharmacy/pharmacy.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';

/** The till's medicine flags: product ids per list. */
export interface PharmacyFlags {
  controlled: string[];
  prescription: string[];
  refrigerated: string[];
}

export const NO_FLAGS: PharmacyFlags = { controlled: [], prescription: [], refrigerated: [] };

/** Flags as the server or the cache gave them; a missing or broken list is empty. */
export function readFlags(raw: unknown): PharmacyFlags {
  const r = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  const ids = (k: string) => (Array.isArray(r[k]) ? (r[k] as unknown[]).filter((x) => x !== null && x !== undefined && x !== '').map(String) : []);
  return { controlled: ids('controlled'), prescription: ids('prescription'), refrigerated: ids('refrigerated') };
}

interface KeyedLine {
  product?: string | number;
  quantity: number;
}

/**
 * The flagged lines as one key: their product ids, each joined to its
 * quantity by a colon, sorted and joined by "|"; empty when none. Any
 * change of those lines makes another key, so the question is asked again.
 */
export function flaggedKey(lines: readonly KeyedLine[], ids: ReadonlySet<string>): string {
  return lines.filter((l) => l.product !== undefined && ids.has(String(l.product))).map((l) => `${l.product}:${l.quantity}`).sort().join('|');
}

/** What the dispensing dialog records for a controlled medicine: the register's fields of the patient and the prescription. */
export type ControlledForm = Pick<ControlledEntry, 'patient_name' | 'patient_national_id' | 'patient_phone' | 'doctor_name' | 'doctor_license'
  | 'prescription_number' | 'prescription_date' | 'notes'>;

export const emptyControlledForm = (today: string): ControlledForm => ({
  patient_name: '', patient_national_id: '', patient_phone: '', doctor_name: '', doctor_license: '', prescription_number: '', prescription_date: today, notes: '',
});

const REQUIRED: [keyof ControlledForm, string][] = [
  ['patient_name', 'اسم المريض'], ['patient_national_id', 'رقم الهوية'], ['doctor_name', 'اسم الطبيب'], ['prescription_number', 'رقم الوصفة'], ['prescription_date', 'تاريخ الوصفة'],
];

/** Why the form cannot be recorded, or null. `today` is the shop's ISO date. */
export function controlledRefusal(f: ControlledForm, today: string): string | null {
  const missing = REQUIRED.filter(([k]) => f[k].trim() === '').map(([, label]) => label);
  if (missing.length) return `حقول إلزامية ناقصة: ${missing.join('، ')}`;
  if (f.prescription_date > today) return 'تاريخ الوصفة لا يكون في المستقبل.';
  return null;
}

/** The form as recorded, its names and numbers trimmed. */
export function trimmedForm(f: ControlledForm): ControlledForm {
  return { ...f, patient_name: f.patient_name.trim(), patient_national_id: f.patient_national_id.trim(), doctor_name: f.doctor_name.trim(), prescription_number: f.prescription_number.trim() };
}

/** A substitute as the dialog lists it. */
export interface Substitute {
  id: string | number;
  product_name: string;
  barcode: string;
  dosage_form: string;
  strength: string;
  manufacturer: string;
  shelf_location: string;
  sale_price: string | number;
  stock_quantity: number | null;
  track_stock: boolean;
}

const detailOf = (p: CatalogProduct): Record<string, unknown> => ((p['medicine_detail'] as Record<string, unknown> | null | undefined) ?? {});
const fold = (v: unknown) => String(v ?? '').trim().toLowerCase();

/**
 * Substitutes from the device's catalogue: active products with the same
 * scientific name, the same strength first, then those in stock, then the
 * cheaper.
 */
export function localSubstitutes(product: CatalogProduct, catalogue: readonly CatalogProduct[]): Substitute[] {
  const mine = detailOf(product);
  const name = fold(mine['scientific_name']);
  if (name === '') return [];
  const strength = fold(mine['strength']);
  const rows = catalogue.filter((p) => p.is_active !== false && String(p.id) !== String(product.id) && fold(detailOf(p)['scientific_name']) === name).map((p) => {
    const d = detailOf(p);
    const stock = p.stock_quantity === null || p.stock_quantity === undefined ? null : Number(p.stock_quantity);
    return {
      id: p.id!, product_name: String(p.product_name ?? ''), barcode: String(p.barcode ?? ''), dosage_form: String(d['dosage_form'] ?? ''), strength: String(d['strength'] ?? ''),
      manufacturer: String(d['manufacturer'] ?? ''), shelf_location: String(d['shelf_location'] ?? ''), sale_price: p.sale_price ?? '0', stock_quantity: stock, track_stock: p.track_stock !== false,
    };
  });
  const rank = (s: Substitute) => [fold(s.strength) === strength ? 0 : 1, !s.track_stock || (s.stock_quantity ?? 0) > 0 ? 0 : 1, Number(s.sale_price) || 0];
  return rows.sort((a, b) => {
    const [x, y] = [rank(a), rank(b)];
    return x[0] - y[0] || x[1] - y[1] || x[2] - y[2];
  });
}
