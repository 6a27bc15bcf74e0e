import { ChangeDetectionStrategy, Component, DestroyRef, ElementRef, inject, input, output, signal, viewChild } from '@angular/core';
import { NoticeService } from '../../../core/notices/notice.service';
import { ShareForm, isCashClient } from './proforma-share';
import { ProformaShareService, ShareSource } from './proforma-share.service';

export const SHARE_MENU_WIDTH = 240;
const EDGE = 8;

/** Where the choice menu goes: under the button, its end edge on the button's, kept 8 px inside the window. */
export function shareMenuPosition(button: Pick<DOMRect, 'bottom' | 'right'>, viewportWidth: number): { top: number; left: number } {
  const left = Math.min(Math.max(button.right - SHARE_MENU_WIDTH, EDGE), Math.max(EDGE, viewportWidth - SHARE_MENU_WIDTH - EDGE));
  return { top: button.bottom + 4, left };
}

/**
 * "إرسال": sends the proforma of a cart or a held row to the customer. A
 * cash sale goes at once as the receipt; a named client chooses between the
 * receipt with the previous balance and the full statement. One send at a
 * time; each one that went out emits `shared`.
 */
@Component({
  selector: 'app-proforma-share-button',
  template: `
    <button #button type="button" class="btn btn--small" [attr.data-testid]="testId()" [attr.aria-busy]="busy()"
      title="إرسال الفاتورة للزبون — تبقى غير معتمدة" (click)="press()">{{ busy() ? '…' : 'إرسال' }}</button>
    @if (menu(); as m) {
      <div class="share-menu" role="menu" data-testid="share-menu" [style.top.px]="m.top" [style.left.px]="m.left" (pointerdown)="$event.stopPropagation()">
        <p class="share-menu__note">تبقى غير معتمدة — عدّلها وأرسلها من جديد متى شئت</p>
        <button type="button" role="menuitem" data-testid="share-receipt" (click)="choose('receipt')">الفاتورة مع الرصيد السابق</button>
        <button type="button" role="menuitem" data-testid="share-statement" (click)="choose('statement')">الفاتورة مع كشف الحساب كاملاً</button>
      </div>
    }
  `,
  styles: `
    :host { display: inline-block; }
    .share-menu { position: fixed; z-index: var(--kit-layer-overlay); width: ${SHARE_MENU_WIDTH}px; background: var(--k-surface, #fff); border: 1px solid var(--k-line, #ccc);
      border-radius: 10px; box-shadow: 0 12px 32px rgb(0 0 0 / 18%); padding: 6px; display: grid; gap: 4px; }
    .share-menu__note { margin: 0 0 4px; font-size: 12px; color: var(--k-muted, #666); }
    .share-menu button { text-align: start; padding: 8px; border: 0; border-radius: 8px; background: transparent; cursor: pointer; font: inherit; }
    .share-menu button:hover { background: var(--k-hover, #f1f1f1); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ProformaShareButton {
  private readonly share = inject(ProformaShareService);
  private readonly notices = inject(NoticeService);
  private readonly button = viewChild.required<ElementRef<HTMLButtonElement>>('button');
  /** Read on the press: what to send. */
  readonly source = input.required<() => ShareSource>();
  readonly testId = input('share-button');
  readonly shared = output<void>();
  protected readonly busy = signal(false);
  protected readonly menu = signal<{ top: number; left: number } | null>(null);

  constructor() {
    const close = () => this.menu.set(null);
    const outside = (e: Event) => {
      if (!this.button().nativeElement.contains(e.target as Node)) close();
    };
    globalThis.addEventListener?.('scroll', close, true);
    globalThis.addEventListener?.('resize', close);
    globalThis.document?.addEventListener('pointerdown', outside);
    inject(DestroyRef).onDestroy(() => {
      globalThis.removeEventListener?.('scroll', close, true);
      globalThis.removeEventListener?.('resize', close);
      globalThis.document?.removeEventListener('pointerdown', outside);
    });
  }

  protected press(): void {
    if (this.busy()) return;
    if (this.menu()) {
      this.menu.set(null);
      return;
    }
    const source = this.source()();
    if (!source.snapshot?.lines?.length) {
      this.notices.warning('السلة فارغة');
      return;
    }
    if (isCashClient(source.snapshot.client_id)) {
      void this.go('receipt', source);
      return;
    }
    this.menu.set(shareMenuPosition(this.button().nativeElement.getBoundingClientRect(), globalThis.innerWidth ?? 1024));
  }

  protected choose(form: ShareForm): void {
    this.menu.set(null);
    if (!this.busy()) void this.go(form, this.source()());
  }

  private async go(form: ShareForm, source: ShareSource): Promise<void> {
    this.busy.set(true);
    try {
      // Opened now, on the click: after the first await a browser would block it.
      const road = this.share.road();
      if (await this.share.send(source, form, road)) this.shared.emit();
    } finally {
      this.busy.set(false);
    }
  }
}
