import { readQuantityEntry } from '../../shared';
import { ControlledEntry } from '../../domain/pharmacy/pharmacy.service';

export const CONTROLLED_REQUIRED = 'عبّئ الحقول الإلزامية: الدواء، المريض ورقم هويته، الطبيب، ورقم الوصفة وتاريخها والكمية';

/** Why the entry cannot be recorded, or null: every required field given and a quantity above zero. */
export function controlledEntryError(e: Partial<ControlledEntry>): string | null {
  const blank = (v: unknown) => String(v ?? '').trim() === '';
  const required = [e.product, e.patient_name, e.patient_national_id, e.doctor_name, e.prescription_number, e.prescription_date, e.quantity];
  if (required.some(blank)) return CONTROLLED_REQUIRED;
  const q = readQuantityEntry(String(e.quantity));
  return !q || !q.ok ? CONTROLLED_REQUIRED : null;
}

/** The medicines a new entry offers: the controlled ones, else every active product. */
export function offeredMedicines<P extends { id?: number | string | null; is_active?: boolean | null }>(products: readonly P[], controlled: ReadonlySet<string>): P[] {
  const active = products.filter((p) => p.is_active !== false);
  const chosen = active.filter((p) => controlled.has(String(p.id)));
  return chosen.length ? chosen : active;
}
