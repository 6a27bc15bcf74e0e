import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogService } from '../../shared';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { draftBadges } from './draft-badges';
import { draftRef } from './draft-notifications';
import { DraftSession } from './draft-session';
import { HeldHistoryData, HeldHistoryModal } from './held-history-modal';
import { ProformaShareButton } from './share/proforma-share-button';
import { ShareSource } from './share/proforma-share.service';
import { TillDrafts } from './till-drafts.service';

/** The send button's reference of a draft: "مؤقتة 7" / "معلّقة 7", or nothing before it has a number. */
export function shareReference(kind: 'held' | 'draft', number: string | number | null | undefined): string {
  return number === null || number === undefined || number === '' ? '' : `${kind === 'draft' ? 'مؤقتة' : 'معلّقة'} ${number}`;
}

/** The till's bar of the draft on screen: which one, why it is read-only, its badges and what can be done with it. */
@Component({
  selector: 'app-draft-bar',
  imports: [ProformaShareButton],
  template: `
    <div class="draft-bar" data-testid="draft-bar" [class.is-readonly]="session.readOnly()">
      @if (till.target(); as t) {
        <b data-testid="draft-bar-ref">{{ ref() }}</b>
        @if (session.readOnly()) { <span class="draft-bar__reason" data-testid="draft-readonly">{{ session.readOnlyReason() }}</span> }
        @for (b of badges(); track b.text) { <span class="tag" [class]="'tag tag--' + b.tone" data-testid="draft-badge">{{ b.text }}</span> }
        <span class="draft-bar__actions">
          @if (session.readOnly() && draft()?.lease && !draft()?.lease?.mine) {
            <button type="button" class="btn btn--small btn--primary" data-testid="draft-takeover" (click)="session.takeover()">استلمها</button>
          }
          @if (draft()?.is_locked) { <button type="button" class="btn btn--small" data-testid="draft-unlock" (click)="till.unlock()">فكّ القفل</button> }
          @if (draft()?.has_conflict) { <button type="button" class="btn btn--small" data-testid="draft-resolve" (click)="open('history')">احسم</button> }
          <button type="button" class="btn btn--small" data-testid="draft-history" (click)="open('history')">التاريخ</button>
          @if (handoff()) { <button type="button" class="btn btn--small" data-testid="draft-handoff" (click)="open('handoff')">سلّم</button> }
          <button type="button" class="btn btn--small" data-testid="draft-print" [disabled]="till.printing()" (click)="till.printProforma()">طباعة مبدئية</button>
          <app-proforma-share-button testId="draft-share" [source]="source" (shared)="till.customerCopy('shared')" />
          <button type="button" class="btn btn--small" data-testid="draft-close" (click)="till.detach()">إغلاق</button>
        </span>
      }
      <button type="button" class="btn btn--small" data-testid="save-draft" [disabled]="till.saving() || session.readOnly()" (click)="till.saveAsDraft()">حفظ مؤقتة</button>
      @if (!till.target()) { <app-proforma-share-button testId="cart-share" [source]="source" (shared)="till.customerCopy('shared')" /> }
    </div>
  `,
  styles: `
    .draft-bar { display: flex; flex-wrap: wrap; align-items: center; gap: 6px; padding: 6px 8px; border-radius: 10px; background: var(--k-surface-2, #f6f7f9); }
    .draft-bar.is-readonly { background: var(--k-warning-soft, #fff7e6); }
    .draft-bar__reason { font-weight: 600; }
    .draft-bar__actions { display: inline-flex; flex-wrap: wrap; gap: 4px; margin-inline-start: auto; }
    .tag--danger { color: var(--k-danger, #b00020); } .tag--warning { color: var(--k-warning, #b45309); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DraftBar {
  protected readonly till = inject(TillDrafts);
  protected readonly session = inject(DraftSession);
  private readonly cart = inject(PosCartService);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly dialogs = inject(KitDialogService);
  protected readonly draft = this.till.draft;
  protected readonly ref = computed(() => {
    const t = this.till.target();
    return t ? draftRef({ kind: t.kind, number: t.number }) : '';
  });
  protected readonly badges = computed(() => {
    const d = this.draft();
    return d ? draftBadges(d, { userId: this.auth.currentUser()?.id ?? null, readOnlyOnTill: this.session.readOnly() }) : [];
  });
  protected readonly handoff = computed(() => this.settings.settings().heldPolicy.handoff_enabled);
  protected readonly source = (): ShareSource => {
    const t = this.till.target();
    return { snapshot: this.cart.isEmpty() ? null : this.till.snapshot(), reference: t ? shareReference(t.kind, t.number) : '', decimals: this.cart.activeInvoiceDecimals() };
  };

  protected open(mode: HeldHistoryData['mode']): void {
    const t = this.till.target();
    if (t && this.dialogs.openCount() === 0) void this.dialogs.open<boolean, HeldHistoryData>(HeldHistoryModal, { draftId: t.serverId, mode });
  }
}
