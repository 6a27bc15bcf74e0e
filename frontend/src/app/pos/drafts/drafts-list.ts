import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { formatAmount } from '../../core/regional/amount-format';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogService } from '../../shared';
import { Draft } from './draft';
import { DraftBadge, draftBadges } from './draft-badges';
import { shareReference } from './draft-bar';
import { draftRef } from './draft-notifications';
import { DraftService } from './draft.service';
import { HeldHistoryData, HeldHistoryModal } from './held-history-modal';
import { ProformaShareButton } from './share/proforma-share-button';
import { ShareSource } from './share/proforma-share.service';
import { TillDrafts } from './till-drafts.service';

/** The shop's open shared drafts on the till: open one, read its history, send it to the customer. */
@Component({
  selector: 'app-drafts-list',
  imports: [ProformaShareButton],
  template: `
    <section class="drafts" data-testid="drafts-list" aria-label="الفواتير المؤقتة والمعلّقة">
      <header class="drafts__head"><b>المؤقتة والمعلّقة</b>
        @if (service.offline()) { <span class="muted" data-testid="drafts-offline">لا اتصال — آخر قائمة وصلت</span> }
        <button type="button" class="btn btn--small" data-testid="drafts-refresh" (click)="service.refresh()">تحديث</button>
      </header>
      @for (d of service.drafts(); track d.id) {
        <article class="drafts__row" data-testid="draft-row" [attr.data-draft]="d.id" [class.is-open]="d.id === till.target()?.serverId">
          <div class="drafts__main">
            <b>{{ ref(d) }}</b> · {{ d.client_name || 'زبون نقدي' }} · <span data-testid="draft-total">{{ total(d) }}</span>
            <span class="muted"> · {{ d.payload.lines.length }} صنف · {{ d.updated_by_name || d.created_by_name }}</span>
          </div>
          <div class="drafts__badges">@for (b of badges(d); track b.text) { <span class="tag" data-testid="draft-row-badge">{{ b.text }}</span> }</div>
          <div class="drafts__actions">
            <button type="button" class="btn btn--small btn--primary" [attr.data-testid]="'draft-open-' + d.number" (click)="till.open(d.id)">فتح</button>
            <button type="button" class="btn btn--small" [attr.data-testid]="'draft-history-' + d.number" (click)="history(d)">التاريخ</button>
            <app-proforma-share-button [testId]="'draft-share-' + d.number" [source]="sourceOf(d)" (shared)="recordShared(d)" />
          </div>
        </article>
      } @empty {
        <p class="muted" data-testid="drafts-empty">لا فواتير مؤقتة</p>
      }
    </section>
  `,
  styles: `
    .drafts { display: grid; gap: 6px; max-height: 46vh; overflow: auto; }
    .drafts__head { display: flex; align-items: center; gap: 8px; justify-content: space-between; }
    .drafts__row { border: 1px solid var(--k-line); border-radius: 10px; padding: 6px 8px; display: grid; gap: 4px; }
    .drafts__row.is-open { border-color: var(--k-accent, #2563eb); }
    .drafts__badges, .drafts__actions { display: flex; flex-wrap: wrap; gap: 4px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DraftsList {
  protected readonly service = inject(DraftService);
  protected readonly till = inject(TillDrafts);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly dialogs = inject(KitDialogService);
  private readonly decimals = computed(() => this.settings.shopDecimals());

  protected ref(d: Draft): string {
    return draftRef(d);
  }

  protected total(d: Draft): string {
    return formatAmount(d.total, this.settings.settings().regional, { decimals: this.decimals() });
  }

  protected badges(d: Draft): DraftBadge[] {
    return draftBadges(d, { userId: this.auth.currentUser()?.id ?? null });
  }

  protected sourceOf(d: Draft): () => ShareSource {
    return () => ({ snapshot: d.payload, reference: shareReference(d.kind, d.number), decimals: this.decimals() });
  }

  protected recordShared(d: Draft): void {
    void this.service.action(String(d.id), 'events', { event: 'shared' }).catch(() => undefined);
  }

  protected history(d: Draft): void {
    if (this.dialogs.openCount() === 0) void this.dialogs.open<boolean, HeldHistoryData>(HeldHistoryModal, { draftId: String(d.id), mode: 'history' });
  }
}
