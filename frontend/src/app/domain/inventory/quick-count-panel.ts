import { ChangeDetectionStrategy, Component, DestroyRef, computed, effect, inject, input, model, output, signal, untracked } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { KitFormField } from '../../shared';
import { serverMessage } from '../parties/party-store';
import { InventoryService } from './inventory.service';
import { ReasonId, ReasonRow, addReason, labelOf, offeredReasons, quickCountMessage, quickCountProblem } from './quick-count-rules';
import { toBaseUnits, unitLadder } from './stocktake-ops';
import { Warehouse } from './warehouse.service';

/** A product to count: the suggestion row's fields (product id, name, unit, units, recorded quantity). */
export type CountRow = Record<string, unknown>;
const PREVIEW_PAUSE_MS = 350;

/**
 * Counting one product: the count per unit, the recorded stock of the
 * chosen warehouse, and the server's split of a difference into reasons.
 * Used by the quick-count screen and from the till's product menu.
 */
@Component({
  selector: 'app-quick-count-panel',
  imports: [KitFormField],
  template: `
    <div class="p-card" data-testid="qc-dialog">
      <strong>{{ row()['product_name'] }}</strong>
      <kit-form-field label="المخزن">
        <select class="k-input" data-testid="qc-warehouse" (change)="warehouse.set($any($event.target).value); preview(0)">
          @for (w of warehouses(); track w.id) { <option [value]="w.id" [selected]="String(w.id) === warehouse()">{{ w.name }}</option> }
        </select>
      </kit-form-field>
      <div class="p-row">
        @for (u of ladder(); track u.unit_name; let i = $index) {
          <label class="p-row">{{ u.unit_name }} <input class="k-input qc-num" inputmode="decimal" [attr.data-testid]="'qc-unit-' + u.factor" (input)="setEntry(i, $any($event.target).value)" /></label>
        }
      </div>
      <p data-testid="qc-figures">المعدود <bdi>{{ counted() ?? '—' }}</bdi> — المسجّل <bdi>{{ stock() }}</bdi> — الفرق <bdi dir="ltr">{{ difference() }}</bdi></p>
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
        <button type="button" class="btn" data-testid="qc-close" (click)="closed.emit()">إغلاق</button>
      </div>
    </div>
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.qc-num { max-width: 100px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class QuickCountPanel {
  private readonly inventory = inject(InventoryService);
  private readonly notices = inject(NoticeService);
  readonly row = input.required<CountRow>();
  readonly warehouses = input.required<Warehouse[]>();
  readonly warehouse = model('');
  /** After a count is recorded. */
  readonly done = output<void>();
  readonly closed = output<void>();
  protected readonly String = String;
  private readonly entries = signal<string[]>([]);
  protected readonly stock = signal(0);
  protected readonly reasons = signal<ReasonRow[]>([]);
  private edited = false;
  protected readonly busy = signal(false);
  protected readonly problem = signal<string | null>(null);
  private previewTimer: ReturnType<typeof setTimeout> | null = null;
  private previewTicket = 0;

  protected readonly ladder = computed(() => {
    const p = this.row();
    return unitLadder(String(p['unit'] ?? 'حبة'), (p['units'] as CountRow[]) ?? []);
  });
  protected readonly counted = computed(() => {
    if (this.entries().every((e) => (e ?? '').trim() === '')) return null;
    return toBaseUnits(this.ladder().map((u, i) => ({ factor: u.factor, count: Number(this.entries()[i] || 0) })));
  });
  protected readonly difference = computed(() => Math.round(((this.counted() ?? this.stock()) - this.stock()) * 1000) / 1000);
  protected readonly offered = computed(() => offeredReasons(this.difference(), this.reasons()));

  constructor() {
    // Another product starts afresh.
    effect(() => {
      const row = this.row();
      untracked(() => {
        this.entries.set([]);
        this.reasons.set([]);
        this.edited = false;
        this.problem.set(null);
        this.stock.set(Number(row['quantity'] ?? 0));
        this.preview(0);
      });
    });
    inject(DestroyRef).onDestroy(() => {
      if (this.previewTimer) clearTimeout(this.previewTimer);
    });
  }

  protected label(id: string): string {
    return labelOf(id);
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
      const p = this.row();
      const ticket = ++this.previewTicket;
      try {
        const reply = await this.inventory.get<{ recorded: string; proposal: { reason: ReasonId; quantity: string }[] }>('quick-count/preview/',
          { product: String(p['product']), warehouse: this.warehouse(), quantity: String(this.counted() ?? this.stock()) });
        if (ticket !== this.previewTicket) return;
        this.stock.set(Number(reply.recorded));
        if (!this.edited) this.reasons.set(reply.proposal.map((x) => ({ reason: x.reason, quantity: Number(x.quantity) })));
      } catch {
        // The figures stay as they are.
      }
    }, delay);
  }

  protected async submit(): Promise<void> {
    const p = this.row();
    if (this.busy()) return;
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
      this.done.emit();
    } catch (e) {
      this.problem.set(serverMessage(e, ['reasons', 'quantity'], 'تعذّر اعتماد الجرد — حاول مجدداً'));
    } finally {
      this.busy.set(false);
    }
  }
}
