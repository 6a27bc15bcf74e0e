import { ChangeDetectionStrategy, Component, effect, inject, input, signal, untracked, viewChild } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { DownloadService, KitFormField, NoLocalCopyNotice, isNetworkFailure } from '../../shared';
import { ReachabilityService } from '../../core/session/reachability.service';
import { serverMessage } from '../../domain/parties/party-store';
import { InventoryService, TRANSFER_FOLDED } from '../../domain/inventory/inventory.service';
import { OfflineNote } from './offline-note';
import { whenCreateAsked } from './create-asked';
import { ProductPick } from './product-pick';
import { TransferLine, addTransferLine, transferProblem } from './transfer-lines';
import { Warehouse } from '../../domain/inventory/warehouse.service';

type Row = Record<string, unknown>;

const PDF_NEEDS_SERVER = 'تصدير PDF يتطلب اتصالاً بالخادم';

/** Transfers between warehouses: a new one (queued when offline), the list, cancelling (a pending one folded away). */
@Component({
  selector: 'app-transfers-tab',
  imports: [KitFormField, ProductPick, OfflineNote, NoLocalCopyNotice],
  template: `
    @if (can('inventory.transfer')) {
      <div class="p-card" data-testid="transfer-form">
        <div class="p-grid">
          <kit-form-field label="من المخزن">
            <select class="k-input" data-testid="transfer-from" (change)="from.set($any($event.target).value)">
              @for (w of active(); track w.id) { <option [value]="w.id" [selected]="str(w.id) === from()">{{ w.name }}</option> }
            </select>
          </kit-form-field>
          <kit-form-field label="إلى المخزن">
            <select class="k-input" data-testid="transfer-to" (change)="to.set($any($event.target).value)">
              @for (w of active(); track w.id) { <option [value]="w.id" [selected]="str(w.id) === to()">{{ w.name }}</option> }
            </select>
          </kit-form-field>
        </div>
        <app-product-pick (picked)="add($event)" />
        @for (l of lines(); track l.product; let i = $index) {
          <div class="p-row" data-testid="transfer-line"><span>{{ l.product_name }}</span>
            <input class="k-input" inputmode="decimal" data-testid="transfer-quantity" [value]="l.quantity" (input)="setQuantity(i, $any($event.target).value)" />
            <button type="button" class="btn btn--small" (click)="remove(i)">حذف</button></div>
        }
        <kit-form-field label="ملاحظة"><input class="k-input" data-testid="transfer-note" [value]="note()" (input)="note.set($any($event.target).value)" /></kit-form-field>
        @if (error()) { <p class="p-error" role="alert" data-testid="transfer-error">{{ error() }}</p> }
        <button type="button" class="btn btn--primary" data-testid="transfer-save" [disabled]="busy()" (click)="save()">تنفيذ المناقلة</button>
      </div>
    }
    <app-offline-note [offline]="offline() && !noCopy.shown()" [at]="syncedAt()" />
    <app-no-local-copy #noCopy [tables]="['stock_transfers', 'stock_transfer_items']" (retry)="reload()" />
    <table class="kit-plain-table" data-testid="transfers-table">
      <thead><tr><th>الرقم</th><th>من</th><th>إلى</th><th>الأصناف</th><th>الحالة</th><th></th></tr></thead>
      <tbody>
        @for (t of rows(); track t['id']) {
          <tr data-testid="transfer-row"><td>{{ t['serial'] ?? '—' }}</td><td>{{ name(t['from_warehouse']) }}</td><td>{{ name(t['to_warehouse']) }}</td>
            <td>{{ items(t) }}</td>
            <td>@if (t['sync_refusal']) { <span class="p-error" data-testid="transfer-refused">رفضه الخادم: {{ t['sync_refusal'] }}</span> }
              @else if (t['is_pending_sync']) { <span class="p-pending" data-testid="transfer-pending">معلّق</span> } @else if (t['is_cancelled']) { ملغى } @else { منفّذ }</td>
            <td class="p-actions">@if (!t['is_pending_sync']) { <button type="button" class="btn btn--small" data-testid="transfer-pdf" (click)="pdf(t)">PDF</button> }
              @if (!t['is_cancelled'] && can('inventory.transfer')) { <button type="button" class="btn btn--small" data-testid="transfer-cancel" (click)="cancel(t)">إلغاء</button> }</td></tr>
        }
      </tbody>
    </table>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class TransfersTabComponent {
  private readonly inventory = inject(InventoryService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly auth = inject(AuthService);
  private readonly downloads = inject(DownloadService);
  private readonly reach = inject(ReachabilityService);
  readonly warehouses = input<Warehouse[]>([]);
  protected readonly active = signal<Warehouse[]>([]);
  protected readonly str = (v: unknown) => String(v);
  protected readonly from = signal('');
  protected readonly to = signal('');
  protected readonly lines = signal<TransferLine[]>([]);
  protected readonly note = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly rows = signal<Row[]>([]);
  protected readonly offline = signal(false);
  protected readonly syncedAt = signal<number | null>(null);
  private readonly pick = viewChild(ProductPick);

  constructor() {
    whenCreateAsked(() => this.pick()?.focus());
    effect(() => {
      const active = this.warehouses().filter((w) => w.is_active);
      untracked(() => {
        this.active.set(active);
        // The first two active warehouses are preselected.
        if (!this.from() && active[0]) this.from.set(String(active[0].id));
        if (!this.to() && active[1]) this.to.set(String(active[1].id));
      });
    });
    void this.reload();
  }

  protected can(p: string): boolean {
    this.auth.currentUser();
    return this.auth.can(p);
  }

  protected name(id: unknown): string {
    return this.warehouses().find((w) => String(w.id) === String(id))?.name ?? String(id ?? '');
  }

  protected items(t: Row): string {
    return ((t['items'] as Row[]) ?? []).map((i) => `${i['product_name'] ?? i['product']} × ${i['quantity']}`).join('، ');
  }

  async reload(): Promise<void> {
    const read = await this.inventory.transfers().catch(() => null);
    if (!read) return;
    this.rows.set(read.value.results);
    this.offline.set(read.offline);
    this.syncedAt.set(read.lastSyncAt);
  }

  protected add(p: CatalogProduct): void {
    this.lines.update((l) => addTransferLine(l, { product: p.id!, product_name: String(p.product_name ?? ''), quantity: '1' }));
  }

  protected setQuantity(i: number, q: string): void {
    this.lines.update((l) => l.map((x, j) => (j === i ? { ...x, quantity: q } : x)));
  }

  protected remove(i: number): void {
    this.lines.update((l) => l.filter((_, j) => j !== i));
  }

  protected async save(): Promise<void> {
    if (this.busy()) return;
    const problem = transferProblem(this.from(), this.to(), this.lines());
    this.error.set(problem);
    if (problem) return;
    this.busy.set(true);
    try {
      const saved = await this.inventory.createTransfer({ from_warehouse: this.from(), to_warehouse: this.to(), items: this.lines().map((l) => ({ product: l.product, quantity: l.quantity })), note: this.note() });
      this.notices.success(saved['is_offline'] ? 'حُفظت المناقلة على الجهاز وتُرسل عند عودة الاتصال' : `نُفّذت المناقلة ${saved['serial'] ?? ''}`);
      this.lines.set([]);
      this.note.set('');
      await this.reload();
    } catch (e) {
      this.error.set(serverMessage(e, ['items', 'from_warehouse', 'to_warehouse'], 'فشل تنفيذ المناقلة. تأكد من توفر الرصيد في المستودع المصدر.'));
    } finally {
      this.busy.set(false);
    }
  }

  /** The server's PDF of a transfer (online only). */
  protected async pdf(t: Row): Promise<void> {
    if (!this.reach.isOnline()) return void this.notices.error(PDF_NEEDS_SERVER);
    try {
      await this.downloads.fetch(`inventory/transfers/${t['id']}/pdf/`, {}, `stock_transfer_${t['serial'] ?? t['id']}.pdf`);
    } catch (e) {
      this.notices.error(isNetworkFailure(e) ? PDF_NEEDS_SERVER : serverMessage(e, [], 'تعذّر تصدير التحويل'));
    }
  }

  protected async cancel(t: Row): Promise<void> {
    const answer = await this.confirm.ask({ title: 'إلغاء التحويل', message: 'تُسجَّل حركتان عكسيتان ويبقى التحويل الأصلي في السجل.', confirmLabel: 'إلغاء التحويل', cancelLabel: 'رجوع' });
    if (answer.choice !== 'confirm') return;
    try {
      const { folded } = await this.inventory.cancelTransfer(t);
      this.notices.success(folded ? TRANSFER_FOLDED : 'أُلغي التحويل');
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, [], e instanceof Error && e.message ? e.message : 'فشل إلغاء التحويل'));
    }
  }
}
