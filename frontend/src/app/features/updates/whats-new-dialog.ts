import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, Injector, inject } from '@angular/core';
import { KitDialogFrame } from '../../shared/dialog/dialog-frame';
import { KitDialogService } from '../../shared/dialog/kit-dialog.service';
import { HighlightView, releaseKindLabel } from './update-badge';

export type WhatsNewChoice = 'ok' | 'all';

/** A highlighted release: its picture, title, summary and entries. */
@Component({
  selector: 'app-whats-new-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="h.title" testId="whats-new" size="wide">
      @if (h.imageUrl) { <img class="wn__img" [src]="h.imageUrl" alt="" data-testid="whats-new-image" /> }
      <p class="wn__mark" data-testid="whats-new-mark">جديد في كستو</p>
      @if (h.summary) { <p class="wn__summary" data-testid="whats-new-summary">{{ h.summary }}</p> }
      @if (h.entries.length) {
        <ul class="wn__entries">
          @for (e of h.entries; track $index) {
            <li data-testid="whats-new-entry"><span class="wn__kind wn__kind--{{ e.kind }}">{{ kindLabel(e.kind) }}</span> {{ e.title }}</li>
          }
        </ul>
      }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="whats-new-ok" (click)="ref.close('ok')">تمام</button>
        <button type="button" class="btn" data-testid="whats-new-all" (click)="ref.close('all')">كل التحديثات</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .wn__img { display: block; width: 100%; max-height: 220px; object-fit: cover; border-radius: 10px; margin-bottom: 10px; }
    .wn__mark { margin: 0 0 6px; color: var(--k-primary); font-weight: 700; font-size: 13px; }
    .wn__summary { margin: 0 0 10px; }
    .wn__entries { list-style: none; margin: 0; padding: 0; display: grid; gap: 6px; }
    .wn__kind { display: inline-block; min-width: 48px; text-align: center; padding: 1px 8px; border-radius: 999px; font-size: 12px; font-weight: 700;
      background: var(--k-surface); border: 1px solid var(--k-line); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class WhatsNewDialog {
  protected readonly ref = inject(DialogRef);
  protected readonly h = inject<HighlightView>(DIALOG_DATA);
  protected readonly kindLabel = releaseKindLabel;
}

/** Opens the popup and answers with the button chosen; undefined when it was closed otherwise. */
export function openWhatsNew(injector: Injector, highlight: HighlightView): Promise<WhatsNewChoice | undefined> {
  return injector.get(KitDialogService).open<WhatsNewChoice, HighlightView>(WhatsNewDialog, highlight);
}
