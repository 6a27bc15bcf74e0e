import { ChangeDetectionStrategy, Component, effect, inject, signal, untracked } from '@angular/core';
import { Router } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { todayIn } from '../../core/regional/date-format';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitFormField } from '../../shared';
import { Fund } from '../../domain/parties/funds';
import { DEFAULT_PARTY_FILTER } from '../../domain/parties/party-filter';
import { PartyStore, serverMessage } from '../../domain/parties/party-store';
import { NEEDS_SERVER } from './supplier-reports';
import { IMPORT_SAMPLE, StagedMovement, stageMovements } from './statement-import';
import { SupplierService } from '../../domain/suppliers/supplier.service';

type Row = Record<string, unknown>;

/** Importing a supplier's statement: pasted movements read, staged with their totals, then posted (online only). */
@Component({
  selector: 'app-import-statement',
  imports: [KitFormField],
  template: `
    <section class="p-screen p-form" data-testid="import-statement">
      <header class="p-head"><h1>استيراد كشف حساب مورد</h1></header>
      @if (!online()) { <p class="k-alert k-alert--warning" data-testid="import-gate">{{ needsServer }}</p> } @else {
        <div class="p-card">
          <div class="p-grid">
            <kit-form-field label="المورد">
              <select class="k-input" data-testid="import-supplier" [value]="supplier()" (change)="supplier.set($any($event.target).value)">
                <option value="">اختر المورد</option>
                @for (s of suppliers(); track s['id']) { <option [value]="s['id']">{{ s['supplier_name'] }}</option> }
              </select>
            </kit-form-field>
            <kit-form-field label="الصندوق">
              <select class="k-input" [value]="fund()" (change)="fund.set($any($event.target).value)">
                @for (f of funds(); track f.id) { <option [value]="f.id">{{ f.name }}</option> }
              </select>
            </kit-form-field>
          </div>
          <label class="p-row"><input type="checkbox" [checked]="createProducts()" (change)="createProducts.set($any($event.target).checked)" /> إنشاء الأصناف غير الموجودة</label>
          <kit-form-field label="الحركات (مصفوفة JSON)">
            <textarea class="k-input" rows="8" dir="ltr" data-testid="import-text" [value]="text()" (input)="text.set($any($event.target).value)"></textarea>
          </kit-form-field>
          <div class="p-row">
            <button type="button" class="btn" data-testid="import-sample" (click)="text.set(sample)">مثال</button>
            <button type="button" class="btn" data-testid="import-read" (click)="read()">قراءة وتحليل</button>
            <button type="button" class="btn btn--primary" data-testid="import-post" [disabled]="busy()" (click)="post()">ترحيل الكشف</button>
          </div>
          @if (error()) { <p class="p-error" role="alert" data-testid="import-error">{{ error() }}</p> }
        </div>
        @if (staged().length) {
          <div class="p-card">
            <table class="kit-plain-table" data-testid="import-preview">
              <thead><tr><th>التاريخ</th><th>النوع</th><th>المرجع</th><th class="num">دائن</th><th class="num">مدين</th></tr></thead>
              <tbody>
                @for (r of staged(); track $index) {
                  <tr><td>{{ r.date }}</td><td>{{ r.type === 'payment' ? 'دفعة' : 'فاتورة شراء' }}</td><td>{{ r.reference_number }}</td>
                    <td class="num" data-testid="staged-credit">{{ r.credit }}</td><td class="num">{{ r.debit }}</td></tr>
                }
              </tbody>
              <tfoot><tr><th colspan="3">المجموع</th><th class="num" data-testid="staged-total-credit">{{ totals().credit }}</th><th class="num" data-testid="staged-total-debit">{{ totals().debit }}</th></tr></tfoot>
            </table>
          </div>
        }
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ImportStatementComponent {
  private readonly router = inject(Router);
  private readonly service = inject(SupplierService);
  private readonly data = inject(PartyStore);
  private readonly notices = inject(NoticeService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly online = inject(ReachabilityService).isOnline;
  protected readonly needsServer = NEEDS_SERVER;
  protected readonly sample = IMPORT_SAMPLE;
  protected readonly suppliers = signal<Row[]>([]);
  protected readonly funds = signal<Fund[]>([]);
  protected readonly supplier = signal('');
  protected readonly fund = signal('');
  protected readonly createProducts = signal(true);
  protected readonly text = signal('');
  protected readonly staged = signal<StagedMovement[]>([]);
  protected readonly totals = signal({ credit: '0', debit: '0' });
  protected readonly error = signal<string | null>(null);
  protected readonly busy = signal(false);

  constructor() {
    effect(() => {
      if (!this.online()) return;
      untracked(() => void this.load());
    });
  }

  private async load(): Promise<void> {
    const [page, funds] = await Promise.all([this.service.getSuppliersPage({ ...DEFAULT_PARTY_FILTER, ordering: 'alphabetical' }, 1, 500).catch(() => null), this.data.funds()]);
    this.suppliers.set(page?.results ?? []);
    this.funds.set(funds);
    if (!this.fund()) this.fund.set(funds[0]?.id ?? '');
  }

  protected read(): boolean {
    const r = stageMovements(this.text(), todayIn(this.settings.regionalSettings().timezone || 'UTC'), this.settings.shopDecimals());
    if (!r.ok) {
      this.error.set(r.error);
      this.staged.set([]);
      return false;
    }
    this.error.set(null);
    this.staged.set(r.rows);
    this.totals.set({ credit: r.credit, debit: r.debit });
    this.notices.success(`تم قراءة وتحليل (${r.rows.length}) حركة بنجاح`);
    return true;
  }

  async post(): Promise<void> {
    if (this.busy()) return;
    if (!this.supplier()) return void this.error.set('يرجى تحديد المورد المستهدف أولاً');
    if (!this.staged().length) return void this.error.set('لا توجد حركات للمعاينة والترحيل');
    this.busy.set(true);
    try {
      const r = await this.service.importStatement({ supplier_id: this.supplier(), fund_id: this.fund() || null, auto_create_products: this.createProducts(), transactions: this.staged() });
      this.notices.success(`تم استيراد الكشف بنجاح: تم إنشاء (${r['invoices_created']}) فواتير، (${r['payments_created']}) سندات دفع، و(${r['products_created']}) أصناف جديدة بالكتالوج!`);
      void this.router.navigate(['/suppliers', this.supplier(), 'statement']);
    } catch (e) {
      this.error.set(serverMessage(e, [], 'فشل استيراد وترحيل الكشف'));
    } finally {
      this.busy.set(false);
    }
  }
}
