import { ChangeDetectionStrategy, Component, OnInit, inject, input, output, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { Warehouse, WarehouseService } from '../../domain/inventory/warehouse.service';
import { ProductService } from '../../domain/products/product.service';
import { ActionGuard } from './action-guard';
import { DrawingInput, DrawingTexts, drawingBody } from './drawing-rules';
import { failText } from './hr-messages';
import { HrService } from './hr.service';
import { KitDateInput, KitForm, KitSubmit } from '../../shared';

type Row = Record<string, unknown>;

/** A drawing charged to an employee (1155): a general one with its reason, or goods taken from stock at their sale price. */
@Component({
  selector: 'app-drawing-form',
  imports: [KitDateInput, KitSubmit, KitForm],
  template: `
    <fieldset class="p-row p-card" data-testid="drawing-form" kitForm><legend>تسجيل مسحوبات</legend>
      @if (!employeeId()) {
        <select class="k-input" data-testid="drawing-employee" (change)="patch({ employee: $any($event.target).value })">
          <option value="">الموظف</option>
          @for (e of employees(); track e['id']) { <option [value]="e['id']">{{ e['name'] }}</option> }
        </select>
      }
      <select class="k-input" data-testid="drawing-kind" (change)="patch({ kind: $any($event.target).value })">
        <option value="drawing">مسحوبات عامة</option><option value="stock">بضاعة من المخزون</option>
      </select>
      @if (form().kind === 'drawing') {
        <input class="k-input" data-testid="drawing-reason" placeholder="البيان" [value]="form().reason" (input)="patch({ reason: $any($event.target).value })" />
        <input class="k-input" data-testid="drawing-amount" inputmode="decimal" placeholder="المبلغ" [value]="form().amount" (input)="patch({ amount: $any($event.target).value })" />
      } @else {
        <select class="k-input" data-testid="drawing-product" (change)="chooseProduct($any($event.target).value)">
          <option value="">الصنف</option>
          @for (p of products(); track p.id) { <option [value]="p.id">{{ p.product_name }}</option> }
        </select>
        <input class="k-input" data-testid="drawing-quantity" inputmode="decimal" placeholder="الكمية" [value]="form().quantity" (input)="patch({ quantity: $any($event.target).value })" />
        <input class="k-input" data-testid="drawing-price" inputmode="decimal" placeholder="سعر الوحدة" [value]="form().unitPrice" (input)="patch({ unitPrice: $any($event.target).value })" />
        <select class="k-input" data-testid="drawing-warehouse" [value]="form().warehouse" (change)="patch({ warehouse: $any($event.target).value })">
          @for (w of warehouses(); track w.id) { <option [value]="w.id">{{ w.name }}</option> }
        </select>
      }
      <kit-date-input testId="drawing-date" [value]="form().date" (valueChange)="patch({ date: $event })" />
      <button type="button" class="btn btn--primary" data-testid="drawing-save" [disabled]="busy()" kitSubmit (kitSubmit)="save()">تسجيل</button>
    </fieldset>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DrawingForm implements OnInit {
  private readonly hr = inject(HrService);
  private readonly notices = inject(NoticeService);
  private readonly productService = inject(ProductService);
  private readonly warehouseService = inject(WarehouseService);
  /** The employee of a file; without it the form asks for one. */
  readonly employeeId = input<string | null>(null);
  readonly employees = input<Row[]>([]);
  readonly texts = input.required<DrawingTexts>();
  readonly saved = output<void>();
  protected readonly products = signal<CatalogProduct[]>([]);
  protected readonly warehouses = signal<Warehouse[]>([]);
  protected readonly form = signal<DrawingInput>({ employee: '', kind: 'drawing', reason: '', amount: '', product: '', quantity: '1', unitPrice: '', warehouse: '', date: this.hr.today() });
  private readonly guard = new ActionGuard();
  protected readonly busy = this.guard.busy;

  ngOnInit(): void {
    void this.productService.getCatalogue().then((p) => this.products.set(p)).catch(() => undefined);
    void this.warehouseService.list(true).then((w) => {
      this.warehouses.set(w);
      this.patch({ warehouse: String((w.find((x) => x.is_default) ?? w[0])?.id ?? '') });
    }).catch(() => undefined);
  }

  protected patch(p: Partial<DrawingInput>): void {
    this.form.update((f) => ({ ...f, ...p }));
  }

  /** A product's sale price is the unit price until the user types another. */
  protected chooseProduct(id: string): void {
    const p = this.products().find((x) => String(x.id) === id);
    this.patch({ product: id, unitPrice: p?.sale_price !== undefined && p?.sale_price !== null ? String(p.sale_price) : '' });
  }

  protected save(): Promise<void> {
    return this.guard.run(async () => {
      const f = { ...this.form(), employee: this.employeeId() ?? this.form().employee };
      const made = drawingBody(f, this.texts(), this.hr.decimals());
      if ('error' in made) {
        this.notices.error(made.error);
        return;
      }
      try {
        await this.hr.post('advances/drawing/', made.body);
        this.notices.success(this.texts().saved);
        this.patch({ reason: '', amount: '', product: '', quantity: '1', unitPrice: '' });
        this.saved.emit();
      } catch (e) {
        this.notices.error(failText(e, this.texts().failFields, this.texts().failed));
      }
    });
  }
}
