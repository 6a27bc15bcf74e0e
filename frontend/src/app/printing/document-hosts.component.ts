import { ChangeDetectionStrategy, Component, Injector, effect, inject, signal, untracked } from '@angular/core';
import { lazyKitDialogs } from '../shared/dialog/lazy-kit-dialogs';
import { DocumentRef, sameRef } from './preview/document-ref';
import type { PreviewModalData } from './preview/document-preview-modal.component';
import { DocumentPreviewService } from './preview/document-preview.service';
import { InvoiceTimelineService, TimelineRequest } from './timeline/invoice-timeline.service';

/**
 * The frame's one document preview and one invoice timeline, opened as their services ask.
 * Both dialogs, the dialog service and the PDF builders behind the preview load on first use, not with the frame.
 */
@Component({
  selector: 'app-document-hosts',
  template: '',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DocumentHosts {
  private readonly dialogs = lazyKitDialogs(inject(Injector));
  private readonly preview = inject(DocumentPreviewService);
  private readonly timeline = inject(InvoiceTimelineService);
  /** The reference the open preview shows; null while none is open. */
  private shownRef: ReturnType<typeof signal<DocumentRef | null>> | null = null;
  private shownTimeline: TimelineRequest | null = null;

  constructor() {
    effect(() => {
      const ref = this.preview.ref();
      untracked(() => this.showPreview(ref));
    });
    effect(() => {
      const request = this.timeline.request();
      untracked(() => this.showTimeline(request));
    });
  }

  private showPreview(ref: DocumentRef | null): void {
    if (!ref) return;
    if (this.shownRef) {
      if (!sameRef(this.shownRef(), ref)) this.shownRef.set(ref);
      return;
    }
    const shown = signal<DocumentRef | null>(ref);
    this.shownRef = shown;
    void Promise.all([this.dialogs(), import('./preview/document-preview-modal.component')])
      .then(([dialogs, { DocumentPreviewModalComponent }]) => dialogs.open<void, PreviewModalData>(DocumentPreviewModalComponent, { ref: shown }))
      .finally(() => {
        this.shownRef = null;
        this.preview.close();
      });
  }

  private showTimeline(request: TimelineRequest | null): void {
    if (!request || request === this.shownTimeline) return;
    this.shownTimeline = request;
    void Promise.all([this.dialogs(), import('./timeline/invoice-timeline-modal.component')])
      .then(([dialogs, { InvoiceTimelineModalComponent }]) => dialogs.open<void, TimelineRequest>(InvoiceTimelineModalComponent, request))
      .finally(() => {
        if (this.shownTimeline === request) {
          this.shownTimeline = null;
          this.timeline.close();
        }
      });
  }
}
