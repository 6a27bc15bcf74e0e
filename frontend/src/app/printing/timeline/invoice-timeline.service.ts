import { Injectable, inject, signal } from '@angular/core';
import { AuthService } from '../../core/session/auth.service';

export type TimelineDocumentType = 'sale' | 'purchase';

export interface TimelineRequest {
  documentType: TimelineDocumentType;
  id: string;
  fallbackSale: Record<string, unknown> | null;
  fallbackPurchase: Record<string, unknown> | null;
}

const PERMISSIONS: Record<TimelineDocumentType, string[]> = {
  sale: ['sales.view', 'reports.view', 'dashboard.view', 'sales.return'],
  purchase: ['purchases.view', 'suppliers.view', 'reports.view', 'purchases.return'],
};

/** The one invoice timeline the application frame shows. */
@Injectable({ providedIn: 'root' })
export class InvoiceTimelineService {
  private readonly auth = inject(AuthService);
  readonly request = signal<TimelineRequest | null>(null);

  canOpen(type: TimelineDocumentType): boolean {
    return this.auth.can(PERMISSIONS[type]);
  }

  open(type: TimelineDocumentType, id: unknown, fallback: Record<string, unknown> | null = null): void {
    const text = typeof id === 'number' ? String(id) : typeof id === 'string' ? id.trim() : '';
    if (!text || !this.canOpen(type)) return;
    this.request.set({ documentType: type, id: text, fallbackSale: type === 'sale' ? fallback : null, fallbackPurchase: type === 'purchase' ? fallback : null });
  }

  openSale(id: unknown, sale: Record<string, unknown> | null = null): void {
    this.open('sale', id, sale);
  }

  openPurchase(id: unknown, purchase: Record<string, unknown> | null = null): void {
    this.open('purchase', id, purchase);
  }

  close(): void {
    this.request.set(null);
  }
}
