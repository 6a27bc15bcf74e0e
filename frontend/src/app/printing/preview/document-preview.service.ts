import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { silent } from '../../core/session/request-options';
import { DocumentKind, DocumentRef, documentRef } from './document-ref';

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

const PATHS: Record<DocumentKind, (id: string) => string> = {
  sale: (id) => `sales/${id}/`,
  sale_return: (id) => `sales/returns/${id}/?with_balance=1`,
  purchase: (id) => `purchases/${id}/`,
  purchase_return: (id) => `purchases/returns/${id}/`,
  client_payment: (id) => `payments/${id}/`,
  supplier_payment: (id) => `payments/supplier-payments/${id}/`,
  expense: (id) => `expenses/${id}/`,
  journal_entry: (id) => `accounting/entries/${id}/`,
};

/** Reads one document of a kind from the shop server. */
@Injectable({ providedIn: 'root' })
export class PreviewSource {
  private readonly http = inject(HttpClient);

  fetch(ref: DocumentRef): Promise<Record<string, unknown>> {
    return firstValueFrom(this.http.get<Record<string, unknown>>(apiUrl(API_PREFIX, PATHS[ref.kind](encodeURIComponent(ref.id))), { context: silent() }));
  }
}

/** The text shown for a failed read. */
export function previewErrorText(error: unknown): string {
  const status = error instanceof HttpErrorResponse ? error.status : (error as { status?: unknown })?.status;
  switch (status) {
    case 403: return 'لا تملك صلاحية عرض هذا المستند.';
    case 404: return 'لم يُعثر على المستند — ربما حُذف.';
    case 0: return 'تعذّر الاتصال بالخادم. تحقّق من الشبكة وحاول مجدداً.';
    default: return 'تعذّر تحميل المستند.';
  }
}
