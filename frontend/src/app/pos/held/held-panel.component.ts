import { ScrollingModule } from '@angular/cdk/scrolling';
import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReceiptPrinter } from '../../printing/receipt/receipt-printer';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogService } from '../../shared';
import { Draft } from '../drafts/draft';
import { draftBadges } from '../drafts/draft-badges';
import { shareReference } from '../drafts/draft-bar';
import { HeldHistoryData, HeldHistoryModal } from '../drafts/held-history-modal';
import { ProformaShareButton } from '../drafts/share/proforma-share-button';
import { ShareSource } from '../drafts/share/proforma-share.service';
import { relativeTime } from './held-invoice.service';
import { HELD_FILTERS, HeldFilter, HeldView, emptyText, filterViews, heldViews } from './held-rows';
import { TillHolds } from './till-holds.service';

/** The held invoices beside the till: this device's and the shop's, with filters, a search and relative times. */
@Component({
  selector: 'app-held-panel',
  imports: [FormsModule, ScrollingModule, ProformaShareButton],
  templateUrl: './held-panel.component.html',
  styleUrl: './held-panel.component.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class HeldPanelComponent {
  protected readonly holds = inject(TillHolds);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly dialogs = inject(KitDialogService);
  private readonly printer = inject(ReceiptPrinter);
  private readonly notices = inject(NoticeService);
  protected readonly printing = signal<string | null>(null);
  protected readonly filters = HELD_FILTERS;
  protected readonly filter = signal<HeldFilter>('all');
  protected readonly search = signal('');
  protected readonly now = signal(Date.now());
  /** The archive or the deleted list, read from the server when chosen. */
  protected readonly scoped = signal<Draft[] | null>(null);
  protected readonly scopeFailed = signal(false);
  private readonly canSeeDeleted = computed(() => this.auth.can(['sales.held_delete', 'sales.held_view_all']));
  protected readonly shownFilters = computed(() => this.filters.filter((f) => f.key !== 'deleted' || this.canSeeDeleted()));

  private readonly all = computed(() => {
    const t = this.holds.target();
    const ctx = { me: this.auth.currentUser()?.id ?? null, localOnScreen: t.localId, serverOnScreen: t.serverId, now: this.now() };
    const f = this.filter();
    if (f === 'archived' || f === 'deleted') return heldViews([], this.scoped() ?? [], ctx);
    return heldViews(this.holds.held.invoices(), this.holds.held.serverDrafts(), ctx);
  });
  protected readonly rows = computed(() => filterViews(this.all(), this.filter() === 'archived' || this.filter() === 'deleted' ? 'all' : this.filter(), this.search()));
  protected readonly empty = computed(() => emptyText(this.filter(), this.search()));

  constructor() {
    const tick = setInterval(() => this.now.set(Date.now()), 60_000);
    inject(DestroyRef).onDestroy(() => clearInterval(tick));
  }

  protected async choose(f: HeldFilter): Promise<void> {
    this.filter.set(f);
    this.scoped.set(null);
    this.scopeFailed.set(false);
    if (f !== 'archived' && f !== 'deleted') return;
    try {
      this.scoped.set(await this.holds.drafts.listScope(f));
    } catch {
      this.scopeFailed.set(true);
    }
  }

  protected async act(row: HeldView, action: 'archive' | 'unarchive' | 'undelete'): Promise<void> {
    if (await this.holds.serverAction(row, action)) this.scoped.update((l) => l?.filter((d) => String(d.id) !== row.serverId) ?? null);
  }

  protected reload(): void {
    this.holds.setPanel(true);
  }

  protected when(row: HeldView): string {
    return relativeTime(row.updatedAt, this.now());
  }

  protected summary(row: HeldView): string {
    return `${row.lines} صنف · ${row.pieces} قطعة — ${row.names}`;
  }

  protected badges(row: HeldView): string[] {
    return row.draft ? draftBadges(row.draft, { userId: this.auth.currentUser()?.id ?? null }).map((b) => b.text) : [];
  }

  /** What the row's send button sends: its snapshot, with the draft's reference when it has a number. */
  protected sourceOf(row: HeldView): () => ShareSource {
    return () => ({ snapshot: row.snapshot, reference: shareReference(row.kind, row.number || null), decimals: this.settings.shopDecimals() });
  }

  /** The row printed as a proforma; a server row records that the customer got a copy. */
  protected async print(row: HeldView): Promise<void> {
    if (this.printing()) return;
    this.printing.set(row.key);
    try {
      const user = this.auth.currentUser();
      const printed = await this.printer.printProforma(row.snapshot, user?.full_name || user?.username || '', row.serverId);
      if (!printed) this.notices.error('تعذّرت طباعة الفاتورة المبدئية');
      else if (row.serverId !== null) void this.holds.drafts.action(row.serverId, 'events', { event: 'printed' }).catch(() => undefined);
    } finally {
      this.printing.set(null);
    }
  }

  protected recordShared(row: HeldView): void {
    if (row.serverId !== null) void this.holds.drafts.action(row.serverId, 'events', { event: 'shared' }).catch(() => undefined);
  }

  protected readonly handoff = computed(() => this.settings.heldPolicy().handoff_enabled);

  /** The draft's history, or its hand-over to a colleague. */
  protected history(row: HeldView, mode: 'history' | 'handoff' = 'history'): void {
    if (row.serverId !== null && this.dialogs.openCount() === 0) {
      void this.dialogs.open<boolean, HeldHistoryData>(HeldHistoryModal, { draftId: row.serverId, mode });
    }
  }

  protected readonly trackRow = (_: number, row: HeldView) => row.key;

  protected kindText(row: HeldView): string {
    return row.kind === 'draft' ? 'مؤقتة' : 'معلّقة';
  }
}
