import { HttpClient } from '@angular/common/http';
import { ChangeDetectionStrategy, Component, computed, effect, inject, input, signal, untracked } from '@angular/core';
import { Router } from '@angular/router';
import { firstValueFrom } from 'rxjs';
import { toThousandthsOr, moneyToText } from '../../core/money';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService } from '../../core/session/auth.service';
import { SaleReturnService } from '../returns/sale-return.service';

type Doc = Record<string, unknown>;

export const PAYMENT_LABELS: Readonly<Record<string, string>> = {
  cash: 'نقدي', bank: 'بنكي', card: 'بطاقة', bank_transfer: 'تحويل بنكي', clearing: 'مقاصة', credit: 'آجل (دين)', mixed: 'مختلط',
};

/** The text of a sale that could not be read. */
export function quickViewError(status: number | undefined): string {
  if (status === 403) return 'لا تملك صلاحية عرض فواتير البيع.';
  if (status === 404) return 'لم تعد هذه الفاتورة موجودة.';
  return 'تعذّر تحميل الفاتورة، حاول مجدداً.';
}

/** A sale at a glance: client, seller, payment, lines with their review ticks, and the totals. */
@Component({
  selector: 'app-sale-quick-view',
  template: `
    <section class="qv" data-testid="sale-quick-view">
      @if (error()) {
        <p class="k-alert k-alert--error" role="alert" data-testid="quick-view-error">{{ error() }}</p>
      } @else if (sale(); as s) {
        <h2>{{ title() }}</h2>
        @if (s['is_cancelled']) { <p class="k-alert k-alert--warning">هذه الفاتورة ملغاة.</p> }
        <p>{{ s['client_name'] || 'زبون نقدي' }} · {{ s['created_by_name'] || '' }} · {{ payment() }}</p>
        @if (lines().length) {
          <table class="r-table">
            <thead><tr><th></th><th>الصنف</th><th>الوحدة</th><th>الكمية</th><th>السعر</th><th>المجموع</th></tr></thead>
            <tbody>
              @for (l of lines(); track l['id'] ?? $index; let i = $index) {
                <tr [attr.data-testid]="'quick-line-' + i">
                  <td>@if (!s['is_cancelled']) { <input type="checkbox" [attr.data-testid]="'quick-tick-' + i" [checked]="l['is_checked'] === true" (change)="tick(i)" /> }</td>
                  <td>{{ l['product_name'] }}</td>
                  <td>{{ l['unit_name'] || '' }}@if (Number(l['conversion_factor']) > 1) { ({{ l['conversion_factor'] }}) }</td>
                  <td>{{ l['quantity'] }}</td>
                  <td>{{ money(l['price']) }}</td>
                  <td>{{ money(l['total_price']) }}</td>
                </tr>
              }
            </tbody>
          </table>
          <p class="r-muted" data-testid="quick-reviewed">تمت مراجعة {{ reviewed() }} من {{ lines().length }}</p>
        } @else { <p class="r-muted">فاتورة سريعة بلا أصناف مفصّلة.</p> }
        <p>الخصم {{ money(s['discount']) }} · التقريب {{ money(s['rounding']) }} · الإجمالي <b>{{ money(s['amount']) }}</b></p>
        @if (s['note']) { <p>{{ s['note'] }}</p> }
        @if (s['internal_note']) { <p class="r-muted">{{ s['internal_note'] }}</p> }
        @if (mayEdit()) { <button type="button" class="btn" data-testid="quick-edit" (click)="edit()">تعديل الفاتورة</button> }
      } @else {
        <p class="r-muted">جارٍ التحميل…</p>
      }
    </section>
  `,
  styleUrl: '../returns/returns.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SaleQuickView {
  readonly saleId = input.required<string>();
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  private readonly router = inject(Router);
  private readonly returns = inject(SaleReturnService);
  protected readonly Number = Number;
  protected readonly sale = signal<Doc | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly lines = computed(() => (Array.isArray(this.sale()?.['items']) ? (this.sale()!['items'] as Doc[]) : []));
  protected readonly reviewed = computed(() => this.lines().filter((l) => l['is_checked'] === true).length);
  protected readonly title = computed(() => (this.sale()?.['serial'] ? `فاتورة ${this.sale()!['serial']}` : 'تفاصيل فاتورة البيع'));
  protected readonly payment = computed(() => {
    const t = String(this.sale()?.['payment_type'] ?? '');
    return PAYMENT_LABELS[t] ?? t;
  });
  protected readonly mayEdit = computed(() => this.auth.can('sales.edit') && this.sale()?.['is_cancelled'] !== true);

  constructor() {
    effect(() => {
      const id = this.saleId();
      untracked(() => void this.load(id));
    });
  }

  protected money(v: unknown): string {
    const s = this.sale();
    return moneyToText(toThousandthsOr(v), s ? this.returns.decimalsOf(s) : 2);
  }

  private async load(id: string): Promise<void> {
    this.sale.set(null);
    this.error.set(null);
    try {
      const sale = await firstValueFrom(this.http.get<Doc>(apiUrl(API_PREFIX, `sales/${encodeURIComponent(id)}/`)));
      // An answer for a sale no longer shown is dropped.
      if (this.saleId() === id) this.sale.set(sale);
    } catch (e) {
      if (this.saleId() === id) this.error.set(quickViewError((e as { status?: number })?.status));
    }
  }

  /** Flips a line's tick at once; it flips back when the server refuses. */
  protected async tick(index: number): Promise<void> {
    const sale = this.sale();
    const line = this.lines()[index];
    if (!sale || !line) return;
    const next = line['is_checked'] !== true;
    const set = (value: boolean) => this.sale.update((s) => (s ? { ...s, items: this.lines().map((l, i) => (i === index ? { ...l, is_checked: value } : l)) } : s));
    set(next);
    try {
      await firstValueFrom(this.http.post(apiUrl(API_PREFIX, `sales/${encodeURIComponent(String(sale['id']))}/toggle-item-check/`), { item_id: line['id'], is_checked: next }));
    } catch {
      set(!next);
    }
  }

  protected edit(): void {
    void this.router.navigate(['/sales', String(this.sale()?.['id']), 'edit']);
  }
}
