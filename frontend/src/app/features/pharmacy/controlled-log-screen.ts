import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { todayIn } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { DocumentPrinter } from '../../printing/pdf/document-printer';
import { KitDateInput, KitForm, KitFormField, KitSubmit, readQuantityEntry } from '../../shared';
import { ProductPick } from '../inventory/product-pick';
import { ProductService } from '../../domain/products/product.service';
import { controlledEntryError, offeredMedicines } from './controlled-rules';
import { ControlledEntry, PharmacyService } from '../../domain/pharmacy/pharmacy.service';
import { refusalText } from './refusal';

type Field = Exclude<keyof ControlledEntry, 'id' | 'product' | 'product_name' | 'created_at'>;

/** The register of controlled and psychotropic medicines: the last 100 entries, searched, and a new entry on prescription. */
@Component({
  selector: 'app-controlled-log-screen',
  imports: [KitDateInput, KitFormField, ProductPick, KitSubmit, KitForm],
  template: `
    <section class="p-screen" data-testid="controlled-screen">
      <header class="p-head">
        <div class="p-head__text"><h1>سجل الأدوية المراقبة والنفسية</h1><p>كل صرف لدواء مراقب بوصفة طبية: المريض والطبيب والوصفة والكمية</p></div>
        <span class="p-fill"></span>
        <button type="button" class="btn" data-testid="controlled-print" [disabled]="!rows().length" (click)="print()">طباعة السجل</button>
      </header>
      <div class="p-card" data-testid="controlled-form" kitForm>
        <kit-form-field label="الدواء">
          @if (picked(); as p) { <p class="p-row"><strong data-testid="controlled-product">{{ p.product_name }}</strong> <button type="button" class="btn btn--small" (click)="picked.set(null)">تغيير</button></p> }
          @else if (onlyControlled()) {
            <select class="k-input" data-testid="controlled-medicine" [value]="product()" (change)="product.set($any($event.target).value)">
              <option value="">اختر الدواء المراقب</option>
              @for (p of offered(); track p.id) { <option [value]="p.id">{{ p.product_name }}</option> }
            </select>
          } @else { <app-product-pick (picked)="picked.set($event)" /> }
        </kit-form-field>
        <div class="p-grid">
          <kit-form-field label="اسم المريض"><input class="k-input" data-testid="controlled-patient" [value]="form().patient_name" (input)="set('patient_name', $event)" /></kit-form-field>
          <kit-form-field label="رقم هوية المريض"><input class="k-input" dir="ltr" data-testid="controlled-national-id" [value]="form().patient_national_id" (input)="set('patient_national_id', $event)" /></kit-form-field>
          <kit-form-field label="هاتف المريض"><input class="k-input" dir="ltr" data-testid="controlled-phone" [value]="form().patient_phone" (input)="set('patient_phone', $event)" /></kit-form-field>
          <kit-form-field label="اسم الطبيب"><input class="k-input" data-testid="controlled-doctor" [value]="form().doctor_name" (input)="set('doctor_name', $event)" /></kit-form-field>
          <kit-form-field label="رقم ترخيص الطبيب"><input class="k-input" dir="ltr" data-testid="controlled-license" [value]="form().doctor_license" (input)="set('doctor_license', $event)" /></kit-form-field>
          <kit-form-field label="رقم الوصفة"><input class="k-input" dir="ltr" data-testid="controlled-rx" [value]="form().prescription_number" (input)="set('prescription_number', $event)" /></kit-form-field>
          <kit-form-field label="تاريخ الوصفة"><kit-date-input testId="controlled-rx-date" [value]="form().prescription_date" (valueChange)="put('prescription_date', $event)" /></kit-form-field>
          <kit-form-field label="الكمية"><input class="k-input" inputmode="decimal" data-testid="controlled-quantity" [value]="form().quantity" (input)="set('quantity', $event)" /></kit-form-field>
        </div>
        <kit-form-field label="ملاحظات"><input class="k-input" data-testid="controlled-notes" [value]="form().notes" (input)="set('notes', $event)" /></kit-form-field>
        @if (error()) { <p class="p-error" role="alert" data-testid="controlled-error">{{ error() }}</p> }
        <button type="button" class="btn btn--primary" data-testid="controlled-save" [disabled]="busy()" kitSubmit (kitSubmit)="save()">قيد الصرف</button>
      </div>
      <div class="p-filters p-card">
        <input class="k-input p-search" type="search" placeholder="بحث باسم المريض أو رقم الهوية أو الطبيب أو رقم الوصفة أو الدواء" data-testid="controlled-search"
          [value]="q()" (input)="search($any($event.target).value)" />
      </div>
      @if (loadError()) { <p class="k-alert k-alert--error" role="alert">{{ loadError() }}</p> }
      <table class="kit-plain-table" data-testid="controlled-table">
        <thead><tr><th>الدواء</th><th>المريض</th><th>رقم الهوية</th><th>الطبيب</th><th>رقم الوصفة</th><th>تاريخ الوصفة</th><th class="num">الكمية</th></tr></thead>
        <tbody>
          @for (e of rows(); track e.id) {
            <tr data-testid="controlled-row"><td>{{ e.product_name }}</td><td>{{ e.patient_name }}</td><td dir="ltr" class="ph-code">{{ e.patient_national_id }}</td>
              <td>{{ e.doctor_name }} @if (e.doctor_license) { <small class="muted">{{ e.doctor_license }}</small> }</td><td dir="ltr" class="ph-code">{{ e.prescription_number }}</td>
              <td dir="ltr" class="ph-code">{{ e.prescription_date }}</td><td class="num">{{ e.quantity }}</td></tr>
          } @empty { <tr><td colspan="7" class="p-note">لا قيود في السجل</td></tr> }
        </tbody>
      </table>
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', './pharmacy.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ControlledLogScreenComponent {
  private readonly pharmacy = inject(PharmacyService);
  private readonly notices = inject(NoticeService);
  private readonly printer = inject(DocumentPrinter);
  private readonly settings = inject(StoreSettingsService);
  private readonly products = signal<CatalogProduct[]>([]);
  private readonly controlled = signal<ReadonlySet<string>>(new Set());
  protected readonly offered = computed(() => offeredMedicines(this.products(), this.controlled()));
  /** With controlled medicines known the choice is theirs; otherwise any active product is searched. */
  protected readonly onlyControlled = computed(() => this.controlled().size > 0);
  protected readonly product = signal('');
  protected readonly picked = signal<CatalogProduct | null>(null);
  protected readonly form = signal(this.blank());
  protected readonly q = signal('');
  protected readonly rows = signal<ControlledEntry[]>([]);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly loadError = signal<string | null>(null);
  private searchTimer: ReturnType<typeof setTimeout> | null = null;
  private loadSeq = 0;

  constructor() {
    void inject(ProductService).getCatalogue().then((l) => this.products.set(l)).catch(() => undefined);
    void this.pharmacy.controlledProducts().then((s) => this.controlled.set(s)).catch(() => undefined);
    void this.load();
  }

  private blank(): Omit<ControlledEntry, 'product'> {
    return {
      patient_name: '', patient_national_id: '', patient_phone: '', doctor_name: '', doctor_license: '', prescription_number: '',
      prescription_date: todayIn(this.settings.regionalSettings().timezone || 'UTC'), quantity: '1', notes: '',
    };
  }

  protected set(field: Field, event: Event): void {
    this.put(field, (event.target as HTMLInputElement).value);
  }

  protected put(field: Field, value: string): void {
    this.form.update((f) => ({ ...f, [field]: value }));
  }

  protected search(text: string): void {
    this.q.set(text);
    if (this.searchTimer) clearTimeout(this.searchTimer);
    this.searchTimer = setTimeout(() => void this.load(), 300);
  }

  private async load(): Promise<void> {
    const n = ++this.loadSeq;
    try {
      const rows = await this.pharmacy.controlledLog(this.q());
      if (n !== this.loadSeq) return;
      this.rows.set(rows);
      this.loadError.set(null);
    } catch (e) {
      if (n === this.loadSeq) this.loadError.set(refusalText(e, 'تعذّر تحميل السجل.'));
    }
  }

  protected async save(): Promise<void> {
    if (this.busy()) return;
    const product = this.picked()?.id ?? this.product();
    const entry: ControlledEntry = { ...this.form(), product: product ?? '' };
    const problem = controlledEntryError(entry);
    this.error.set(problem);
    if (problem) return;
    this.busy.set(true);
    try {
      const q = readQuantityEntry(entry.quantity);
      await this.pharmacy.addControlled({ ...entry, quantity: q && q.ok ? String(q.value / 1000) : entry.quantity });
      this.notices.success('قُيّد الصرف في السجل');
      this.form.set(this.blank());
      this.product.set('');
      this.picked.set(null);
      await this.load();
    } catch (e) {
      this.error.set(refusalText(e, 'تعذّر حفظ القيد'));
    } finally {
      this.busy.set(false);
    }
  }

  protected print(): void {
    void this.printer.controlledRegister(this.rows() as unknown as Record<string, unknown>[]);
  }
}
