import { Injectable, signal } from '@angular/core';
import { DocumentRef, documentRef } from './document-ref';

/** The one document the application frame previews. */
@Injectable({ providedIn: 'root' })
export class DocumentPreviewService {
  readonly ref = signal<DocumentRef | null>(null);

  /** Opens a document; an unknown kind or a blank id opens nothing. */
  open(kind: unknown, id: unknown): void {
    const ref = documentRef(kind, id);
    if (ref) this.ref.set(ref);
  }

  openRef(ref: { kind?: unknown; id?: unknown } | null | undefined): void {
    this.open(ref?.kind, ref?.id);
  }

  close(): void {
    this.ref.set(null);
  }
}
