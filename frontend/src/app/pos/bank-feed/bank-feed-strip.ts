import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, output, signal } from '@angular/core';
import { RouterLink } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { BankFeedService } from './bank-feed.service';
import { feedReference, feedSource, historyMatches, referenceForTill } from './bank-feed-rules';

type Row = Record<string, unknown>;

/** The till's strip of new bank notifications, its 5 s alert and the last 50 in a history panel. */
@Component({
  selector: 'app-till-bank-feed',
  imports: [RouterLink],
  template: `
    @if (feed.alert(); as a) {
      <div class="bf__alert" role="status" data-testid="bank-feed-alert" (mouseenter)="feed.pauseAlert()" (mouseleave)="feed.resumeAlert()">
        <b>{{ source(a) }}</b> · {{ a['amount'] }} {{ a['currency'] }} @if (a['counterparty']) { · من: {{ a['counterparty'] }} }
        <button type="button" class="bf__x" aria-label="إغلاق" (click)="feed.dismissAlert()">×</button>
      </div>
    }
    <div class="bf" data-testid="bank-feed">
      <button type="button" class="btn btn--small" data-testid="bank-feed-toggle" [attr.aria-pressed]="feed.open()" (click)="feed.setOpen(!feed.open())">
        إشعارات بنكية <span class="bf__count" data-testid="bank-feed-count">{{ feed.items().length }}</span></button>
      <button type="button" class="btn btn--small" data-testid="bank-feed-history-open" (click)="openHistory()">السجل</button>
      @if (feed.open() && feed.current(); as n) {
        <div class="bf__strip" data-testid="bank-feed-strip">
          <span data-testid="bank-feed-position">{{ feed.index() + 1 }} / {{ feed.items().length }}</span>
          <b data-testid="bank-feed-source">{{ source(n) }}</b>
          @if (n['counterparty']) { <span>من: {{ n['counterparty'] }}</span> }
          @if (reference(n); as r) { <span dir="auto">مرجع: {{ r }}</span> }
          <b class="bf__amount" data-testid="bank-feed-amount">{{ n['amount'] }} {{ n['currency'] }}</b>
          @if (feed.items().length > 1) {
            <button type="button" class="btn btn--small" data-testid="bank-feed-prev" aria-label="السابق" (click)="feed.step(-1)">‹</button>
            <button type="button" class="btn btn--small" data-testid="bank-feed-next" aria-label="التالي" (click)="feed.step(1)">›</button>
          }
          @if (reference(n)) { <button type="button" class="btn btn--small" data-testid="bank-feed-copy" (click)="copy(n)">نسخ</button> }
          <button type="button" class="btn btn--small btn--primary" data-testid="bank-feed-use" (click)="use(n)">استخدام كمرجع دفع</button>
        </div>
      }
    </div>
    @if (feed.history(); as rows) {
      <section class="bf__history" data-testid="bank-feed-history">
        <header class="bf__head"><b>آخر 50 إشعاراً بنكياً</b><span class="bf__muted">أحدث الحوالات والإشعارات الواردة من التطبيقات البنكية</span>
          <button type="button" class="bf__x" aria-label="إغلاق" (click)="feed.history.set(null)">×</button></header>
        <div class="bf__tools">
          <button type="button" class="btn btn--small" data-testid="bank-history-all" [attr.aria-pressed]="!onlyNew()" (click)="onlyNew.set(false)">الكل</button>
          <button type="button" class="btn btn--small" data-testid="bank-history-new" [attr.aria-pressed]="onlyNew()" (click)="onlyNew.set(true)">الجديدة فقط</button>
          <input class="k-input" data-testid="bank-history-search" placeholder="بحث بالمبلغ أو الطرف أو المرجع" [value]="query()" (input)="query.set($any($event.target).value)" />
          <button type="button" class="btn btn--small" data-testid="bank-history-refresh" (click)="feed.loadHistory()">تحديث</button>
          <a class="btn btn--small" routerLink="/bank-alerts">صفحة الإشعارات</a>
        </div>
        <ul class="bf__list">
          @for (n of shown(); track n['id']) {
            <li data-testid="bank-history-row"><b>{{ source(n) }}</b> · {{ n['amount'] }} {{ n['currency'] }} @if (n['counterparty']) { · {{ n['counterparty'] }} }
              <span class="bf__muted">{{ n['text'] }}</span></li>
          } @empty { <li class="bf__muted">لا إشعارات</li> }
        </ul>
      </section>
    }
  `,
  styles: `
    :host { display: contents; }
    .bf { display: flex; flex-wrap: wrap; align-items: center; gap: 6px; }
    .bf .btn[aria-pressed='true'] { border-color: var(--k-primary); background: var(--k-primary-soft); }
    .bf__count { display: inline-block; min-width: 18px; padding: 0 5px; border-radius: 999px; background: var(--k-primary-soft); font-size: 12px; }
    .bf__strip { display: flex; flex-wrap: wrap; align-items: center; gap: 6px 10px; flex-basis: 100%; padding: 6px 10px; border-radius: 10px; background: var(--k-surface); border: 1px solid var(--k-line); font-size: 13px; }
    .bf__amount { margin-inline-start: auto; }
    .bf__alert { position: fixed; inset-block-end: 16px; inset-inline-end: 16px; z-index: var(--kit-layer-drawer); display: flex; align-items: center; gap: 8px; padding: 10px 14px; border-radius: 12px;
      background: var(--k-primary); color: #fff; box-shadow: 0 8px 28px rgb(0 0 0 / 20%); }
    .bf__x { border: 0; background: none; color: inherit; font-size: 20px; cursor: pointer; }
    .bf__history { position: fixed; inset-block: 64px 8px; inset-inline-end: 8px; width: 420px; max-width: calc(100vw - 16px); z-index: var(--kit-layer-side-raised); display: flex; flex-direction: column; gap: 8px;
      padding: 12px; border-radius: 12px; background: var(--k-surface); box-shadow: 0 8px 28px rgb(0 0 0 / 18%); }
    .bf__head { display: flex; flex-wrap: wrap; align-items: center; gap: 6px; }
    .bf__head .bf__x { margin-inline-start: auto; color: var(--k-muted); }
    .bf__tools { display: flex; flex-wrap: wrap; gap: 6px; }
    .bf__tools .k-input { flex: 1; min-width: 140px; }
    .bf__list { list-style: none; margin: 0; padding: 0; overflow: auto; display: grid; gap: 4px; }
    .bf__list li { padding: 6px 8px; border-bottom: 1px solid var(--k-line); display: flex; flex-direction: column; }
    .bf__muted { color: var(--k-muted); font-size: 12px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class TillBankFeed {
  protected readonly feed = inject(BankFeedService);
  private readonly notices = inject(NoticeService);
  /** The reference (else the amount) the cashier chose to pay with. */
  readonly useReference = output<string>();
  protected readonly onlyNew = signal(false);
  protected readonly query = signal('');
  protected readonly shown = computed(() => (this.feed.history() ?? []).filter((n) => (!this.onlyNew() || n['status'] === 'new') && historyMatches(n, this.query())));

  constructor() {
    this.feed.acquire();
    inject(DestroyRef).onDestroy(() => this.feed.release());
  }

  protected source(n: Row): string {
    return feedSource(n);
  }

  protected reference(n: Row): string {
    return feedReference(n);
  }

  async copy(n: Row): Promise<void> {
    const r = feedReference(n);
    try {
      await navigator.clipboard.writeText(r);
      this.notices.success(`تم نسخ رقم المرجع: ${r}`);
    } catch {
      this.notices.error('تعذّر نسخ رقم المرجع');
    }
  }

  use(n: Row): void {
    this.useReference.emit(referenceForTill(n));
  }

  protected openHistory(): void {
    void this.feed.loadHistory();
  }
}
