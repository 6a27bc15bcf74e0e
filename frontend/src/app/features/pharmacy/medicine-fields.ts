import { ChangeDetectionStrategy, Component, OnDestroy, inject, input, model, output, signal } from '@angular/core';
import { KitFormField } from '../../shared';
import { DrugHit, MedicineDetail, PharmacyService } from '../../domain/pharmacy/pharmacy.service';

export const DOSAGE_FORMS = ['أقراص', 'كبسولات', 'شراب', 'معلّق', 'نقط', 'حقن', 'محلول وريدي', 'كريم', 'مرهم', 'جل', 'قطرة عين', 'قطرة أذن', 'بخاخ', 'بخاخ أنف',
  'بخاخ استنشاق', 'تحاميل', 'مهبلي', 'فوّار', 'بودرة / أكياس', 'لصقات', 'لوشن', 'شامبو', 'غسول فم'];
export const MEDICINE_NOT_SAVED = 'حُفظ الصنف، لكن تعذّر حفظ البيانات الدوائية — أعد المحاولة من تعديل الصنف.';
const SEARCH_PAUSE_MS = 250;

export function emptyMedicine(): MedicineDetail {
  return { scientific_name: '', dosage_form: DOSAGE_FORMS[0], strength: '', manufacturer: '', is_prescription_required: false, is_controlled: false, requires_refrigeration: false, shelf_location: '' };
}

/** The warning of a catalogue entry whose name the shop already has on another product, or null. */
export function duplicateWarning(hit: DrugHit, editing: string | null): string | null {
  const owner = hit.in_store_product_id;
  return owner === null || owner === undefined || String(owner) === editing ? null : `يوجد في المحل صنف بالاسم نفسه "${hit.name}" — تأكد قبل إنشاء صنف مكرّر.`;
}

type Text = 'scientific_name' | 'dosage_form' | 'strength' | 'manufacturer' | 'shelf_location';
type Flag = 'is_prescription_required' | 'is_controlled' | 'requires_refrigeration';

/** The medicine fields of the product form, with the reference drug catalogue searched as the product's name is typed. */
@Component({
  selector: 'app-medicine-fields',
  imports: [KitFormField],
  template: `
    <fieldset class="p-card" data-testid="medicine-fields">
      <legend>البيانات الدوائية</legend>
      @if (hits().length) {
        <ul class="mf-hits" role="listbox" data-testid="drug-hits">
          @for (h of hits(); track $index) {
            <li><button type="button" data-testid="drug-hit" (click)="choose(h)"><strong>{{ h.name }}</strong> <small dir="ltr">{{ h.scientific_name }} {{ h.strength }}</small> <small>{{ h.dosage_form }} — {{ h.manufacturer }}</small></button></li>
          }
        </ul>
      }
      @if (warning()) { <p class="k-alert k-alert--warning" data-testid="drug-duplicate">{{ warning() }}</p> }
      <div class="p-grid">
        <kit-form-field label="الاسم العلمي"><input class="k-input" dir="ltr" data-testid="medicine-scientific" [value]="value().scientific_name" (input)="text('scientific_name', $event)" /></kit-form-field>
        <kit-form-field label="الشكل الدوائي">
          <select class="k-input" data-testid="medicine-form" [value]="value().dosage_form" (change)="text('dosage_form', $event)">
            @for (f of forms; track f) { <option [value]="f">{{ f }}</option> }
          </select>
        </kit-form-field>
        <kit-form-field label="التركيز"><input class="k-input" dir="ltr" data-testid="medicine-strength" [value]="value().strength" (input)="text('strength', $event)" /></kit-form-field>
        <kit-form-field label="الشركة المصنّعة"><input class="k-input" data-testid="medicine-manufacturer" [value]="value().manufacturer" (input)="text('manufacturer', $event)" /></kit-form-field>
        <kit-form-field label="موقع الرف"><input class="k-input" data-testid="medicine-shelf" [value]="value().shelf_location" (input)="text('shelf_location', $event)" /></kit-form-field>
      </div>
      <div class="p-row">
        <label class="p-row"><input type="checkbox" data-testid="medicine-prescription" [checked]="value().is_prescription_required" (change)="flag('is_prescription_required')" /> يُصرف بوصفة</label>
        <label class="p-row"><input type="checkbox" data-testid="medicine-controlled" [checked]="value().is_controlled" (change)="flag('is_controlled')" /> دواء مراقب / نفسي</label>
        <label class="p-row"><input type="checkbox" data-testid="medicine-cold" [checked]="value().requires_refrigeration" (change)="flag('requires_refrigeration')" /> يُحفظ مبرّداً</label>
      </div>
    </fieldset>
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.mf-hits { list-style: none; margin: 0 0 8px; padding: 0; border: 1px solid var(--k-line); border-radius: 8px; max-height: 240px; overflow: auto; }
    .mf-hits button { width: 100%; text-align: start; border: 0; background: none; padding: 6px 10px; cursor: pointer; display: flex; gap: 8px; flex-wrap: wrap; }
    .mf-hits button:hover { background: var(--k-bg); } legend { font-weight: 800; padding: 0 6px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class MedicineFields implements OnDestroy {
  private readonly pharmacy = inject(PharmacyService);
  readonly value = model<MedicineDetail>(emptyMedicine());
  /** The product being edited, whose own name is no duplicate. */
  readonly editing = input<string | null>(null);
  /** A catalogue entry was chosen: the form takes its name. */
  readonly picked = output<DrugHit>();
  protected readonly forms = DOSAGE_FORMS;
  protected readonly hits = signal<DrugHit[]>([]);
  protected readonly warning = signal<string | null>(null);
  private timer: ReturnType<typeof setTimeout> | null = null;
  private ticket = 0;

  /** The product's name was typed: the catalogue is searched once typing pauses. */
  nameTyped(name: string): void {
    if (this.timer) clearTimeout(this.timer);
    const ticket = ++this.ticket;
    if (name.trim().length < 2) {
      this.hits.set([]);
      return;
    }
    this.timer = setTimeout(() => {
      void this.pharmacy.searchDrugs(name.trim()).then((h) => ticket === this.ticket && this.hits.set(h)).catch(() => undefined);
    }, SEARCH_PAUSE_MS);
  }

  protected choose(h: DrugHit): void {
    this.ticket++;
    this.hits.set([]);
    this.warning.set(duplicateWarning(h, this.editing()));
    const form = DOSAGE_FORMS.includes(h.dosage_form) ? h.dosage_form : this.value().dosage_form;
    this.value.update((v) => ({ ...v, scientific_name: h.scientific_name, dosage_form: form, strength: h.strength, manufacturer: h.manufacturer }));
    this.picked.emit(h);
  }

  protected text(field: Text, event: Event): void {
    const value = (event.target as HTMLInputElement).value;
    this.value.update((v) => ({ ...v, [field]: value }));
  }

  protected flag(field: Flag): void {
    this.value.update((v) => ({ ...v, [field]: !v[field] }));
  }

  ngOnDestroy(): void {
    if (this.timer) clearTimeout(this.timer);
  }
}
