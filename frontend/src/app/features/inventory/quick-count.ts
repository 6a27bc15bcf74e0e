import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ActivatedRoute } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { KitFormField } from '../../shared';
import { serverMessage } from '../parties/party-store';
import { InventoryService } from './inventory.service';
import { ReasonId, ReasonRow, addReason, labelOf, offeredReasons, quickCountMessage, quickCountProblem } from './quick-count-rules';
import { toBaseUnits, unitLadder } from './stocktake-ops';
import { Warehouse, WarehouseService } from './warehouse.service';

type Row = Record<string, unknown>;
const SEARCH_PAUSE_MS = 300;
const PREVIEW_PAUSE_MS = 350;
const OFFLINE_TEXT = 'تعذّرت قراءة الأصناف — الجرد يحتاج اتصالاً بالخادم.';

/** Counting one product in a quiet moment: the server's suggestions, the count per unit, the reasons of a difference. */
@Component({
  selector: 'app-quick-count',
  imports: [KitFormField],
  template: `
    <section class="p-screen" data-testid="quick-count">
      <header class="p-head"><div class="p-head__text"><h1>جرد وقت الفراغ</h1><p>مبيعات بالمبلغ لم يطابقها جرد بعد: {{ unmatched() }}</p></div></header>
      <div class="p-filters p-card"><input class="k-input p-search" type="search" placeholder="ابحث عن صنف" data-testid="qc-search" (input)="search($any($event.target).value)" /></div>
      @if (error()) { <p class="k-alert k-alert--error" data-testid="qc-error">{{ error() }}</p> }
      @if (product(); as p) {
        <div class="p-card" data-testid="qc-dialog">
          <strong>{{ p['product_name'] }}</strong>
          <kit-form-field label="المخزن">
            <select class="k-input" data-testid="qc-warehouse" [value]="warehouse()" (change)="warehouse.set($any($event.target).value); preview(0)">
              @for (w of warehouses(); track w.id) { <option [value]="w.id">{{ w.name }}</option> }
            </select>
          </kit-form-field>
          <div class="p-row">
            @for (u of ladder(); track u.unit_name; let i = $index) {
              <label class="p-row">{{ u.unit_name }} <input class="k-input qc-num" inputmode="decimal" [attr.data-testid]="'qc-unit-' + u.factor" (input)="setEntry(i, $any($event.target).value)" /></label>
            }
          </div>
          <p data-testid="qc-figures">المعدود <bdi>{{ counted() ?? '—' }}</bdi> — المسجّل <bdi>{{ recorded() }}</bdi> — الفرق <bdi dir="ltr">{{ difference() }}</bdi></p>
          @for (r of reasons(); track r.reason; let i = $index) {
            <div class="p-row" data-testid="qc-reason"><span>{{ label(r.reason) }}</span>
              <input class="k-input qc-num" inputmode="decimal" [value]="r.quantity" (input)="setReason(i, $any($event.target).value)" /></div>
          }
          @if (offered().length) {
            <select class="k-input" data-testid="qc-add-reason" (change)="add($any($event.target).value); $any($event.target).value = ''">
              <option value="">إضافة سبب</option>
              @for (r of offered(); track r.id) { <option [value]="r.id">{{ r.label }}</option> }
            </select>
          }
          @if (problem()) { <p class="p-error" data-testid="qc-problem">{{ problem() }}</p> }
          <div class="p-row">
            <button type="button" class="btn btn--primary" data-testid="qc-submit" [disabled]="busy()" (click)="submit()">اعتماد الجرد</button>
            <button type="button" class="btn" (click)="product.set(null)">إغلاق</button>
          </div>
        </div>
      }
      <table class="p-table" data-testid="qc-list"><thead><tr><th>الصنف</th><th class="num">الرصيد</th><th></th></tr></thead>
        <tbody>@for (r of rows(); track r['product']) {
          <tr data-testid="qc-row"><td>{{ r['product_name'] }}</td><td class="num">{{ r['quantity'] }}</td>
            <td><button type="button" class="btn btn--small" data-testid="qc-count" (click)="open(r)">عدّ</button></td></tr>
        }</tbody></table>
    </section>
  `,
  styleUrl: '../parties/party-screens.css',
  styles: `.qc-num { max-width: 100px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class QuickCountComponent {
  private readonly inventory = inject(InventoryService);
  private readonly notices = inject(NoticeService);
  private readonly asked = inject(ActivatedRoute).snapshot.queryParamMap.get('warehouse');
  protected readonly warehouses = signal<Warehouse[]>([]);
  protected readonly warehouse = signal('');
  protected readonly rows = signal<Row[]>([]);
  protected readonly unmatched = signal<unknown>('—');
  protected readonly error = signal<string | null>(null);
  protected readonly product = signal<Row | null>(null);
  private readonly entries = signal<string[]>([]);
  protected readonly recorded = signal(0);
  protected readonly reasons = signal<ReasonRow[]>([]);
  private edited = false;
  protected readonly busy = signal(false);
  protected readonly problem = signal<string | null>(null);
  private searchTimer: ReturnType<typeof setTimeout> | null = null;
  private previewTimer: ReturnType<typeof setTimeout> | null = null;
  private previewTicket = 0;

  protected readonly ladder = computed(() => {
    const p = this.product();
    return p ? unitLadder(String(p['unit'] ?? 'حبة'), (p['units'] as Row[]) ?? []) : [];
  });
  protected readonly counted = computed(() => {
    if (this.entries().every((e) => (e ?? '').trim() === '')) return null;
    return toBaseUnits(this.ladder().map((u, i) => ({ factor: u.factor, count: Number(this.entries()[i] || 0) })));
  });
  protected readonly difference = computed(() => Math.round(((this.counted() ?? this.recorded()) - this.recorded()) * 1000) / 1000);
  protected readonly offered = computed(() => offeredReasons(this.difference(), this.reasons()));

  constructor() {
    void inject(WarehouseService).list(true).then((w) => {
      this.warehouses.set(w);
      this.warehouse.set(this.asked ?? String(w[0]?.id ?? ''));
      void this.load('');
    }).catch(() => this.error.set(OFFLINE_TEXT));
  }

  protected label(id: string): string {
    return labelOf(id);
  }

  protected search(text: string): void {
    if (this.searchTimer) clearTimeout(this.searchTimer);
    this.searchTimer = setTimeout(() => void this.load(text), SEARCH_PAUSE_MS);
  }

  private async load(q: string): Promise<void> {
    try {
      const reply = await this.inventory.get<{ results: Row[]; unmatched_retail: unknown }>('count-suggestions/', { warehouse: this.warehouse(), q, limit: 60 });
      this.rows.set(reply.results);
      this.unmatched.set(reply.unmatched_retail ?? 0);
      this.error.set(null);
    } catch {
      this.error.set(OFFLINE_TEXT);
    }
  }

  protected open(row: Row): void {
    this.product.set(row);
    this.entries.set([]);
    this.reasons.set([]);
    this.edited = false;
    this.problem.set(null);
    this.recorded.set(Number(row['quantity'] ?? 0));
    this.preview(0);
  }

  protected setEntry(i: number, value: string): void {
    this.entries.update((e) => {
      const next = [...e];
      next[i] = value;
      return next;
    });
    this.preview(PREVIEW_PAUSE_MS);
  }

  protected setReason(i: number, value: string): void {
    this.edited = true;
    this.reasons.update((r) => r.map((x, j) => (j === i ? { ...x, quantity: Number(value) } : x)));
  }

  protected add(id: string): void {
    if (!id) return;
    this.edited = true;
    this.reasons.update((r) => addReason(r, id as ReasonId, this.difference()));
  }

  /** The server's split of the difference into reasons; it replaces the reasons until the user edits them. */
  protected preview(delay: number): void {
    if (this.previewTimer) clearTimeout(this.previewTimer);
    this.previewTimer = setTimeout(async () => {
      const p = this.product();
      if (!p) return;
      const ticket = ++this.previewTicket;
      try {
        const reply = await this.inventory.get<{ recorded: string; proposal: { reason: ReasonId; quantity: string }[] }>('quick-count/preview/',
          { product: String(p['product']), warehouse: this.warehouse(), quantity: String(this.counted() ?? this.recorded()) });
        if (ticket !== this.previewTicket) return;
        this.recorded.set(Number(reply.recorded));
        if (!this.edited) this.reasons.set(reply.proposal.map((x) => ({ reason: x.reason, quantity: Number(x.quantity) })));
      } catch {
        // The figures stay as they are.
      }
    }, delay);
  }

  protected async submit(): Promise<void> {
    const p = this.product();
    if (!p || this.busy()) return;
    const problem = quickCountProblem(this.counted(), this.difference(), this.reasons());
    this.problem.set(problem);
    if (problem) return;
    this.busy.set(true);
    try {
      const reply = await this.inventory.post<{ parts: { label?: string; quantity: string }[]; difference: string; counted: string }>('quick-count/', {
        product: p['product'], quantity: this.counted(), warehouse: this.warehouse(),
        ...(this.edited && this.difference() !== 0 ? { reasons: this.reasons().map((r) => ({ reason: r.reason, quantity: r.quantity })) } : {}), note: '',
      });
      const many = this.warehouses().length > 1 ? this.warehouses().find((w) => String(w.id) === this.warehouse())?.name ?? null : null;
      const diff = Number(reply.difference);
      const text = quickCountMessage(String(p['product_name']), many, Number(reply.counted), String(p['unit'] ?? 'حبة'), diff, reply.parts ?? []);
      if (diff < 0) this.notices.warning(text);
      else this.notices.success(text);
      this.product.set(null);
      await this.load('');
    } catch (e) {
      this.problem.set(serverMessage(e, ['reasons', 'quantity'], 'تعذّر اعتماد الجرد — حاول مجدداً'));
    } finally {
      this.busy.set(false);
    }
  }
}
