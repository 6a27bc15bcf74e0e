import { ChangeDetectionStrategy, Component, OnInit, inject, signal } from '@angular/core';
import { PosCatalogGridComponent } from './catalog-grid.component';
import { CatalogProduct } from './catalog-product';
import { CodeMatch } from './product-lookup-index';
import { PosCatalogService } from './pos-catalog.service';

/** What a resolved code says to the cashier. */
export function describeCode(match: CodeMatch | null, code: string): { kind: 'ok' | 'error'; text: string } {
  if (!match) return { kind: 'error', text: `الباركود غير معروف: ${code}` };
  const name = String(match.product?.product_name ?? '');
  switch (match.kind) {
    case 'expired':
      return { kind: 'error', text: `لا يمكن بيع عبوة منتهية الصلاحية: ${name || match.gs1.gtin || code} (انتهت ${match.gs1.expiry})` };
    case 'gs1':
      return { kind: 'ok', text: `تم مسح باركود دوائي GS1: ${name}${match.gs1.batch ? ` (تشغيلة ${match.gs1.batch})` : ''}` };
    case 'scale':
      return { kind: 'ok', text: `تم مسح ميزان: ${name}` };
    default:
      return { kind: 'ok', text: `تم مسح: ${name}` };
  }
}

/** The catalogue on the till's route, until the till's own screen holds it. */
@Component({
  selector: 'app-pos-catalog-page',
  imports: [PosCatalogGridComponent],
  template: `
    <section class="pcp">
      <app-pos-catalog-grid (searchEnter)="resolve($event)" (productSelected)="picked($event)" />
      @if (last(); as l) { <p class="pcp__last" [class.is-error]="l.kind === 'error'" data-testid="last-code">{{ l.text }}</p> }
    </section>
  `,
  styles: `
    :host { display: block; height: 100%; }
    .pcp { display: flex; flex-direction: column; gap: 8px; height: calc(100vh - 120px); padding: 12px; }
    .pcp__last { margin: 0; padding: 6px 10px; border-radius: 8px; background: var(--k-primary-soft); }
    .pcp__last.is-error { background: var(--k-danger-soft); color: var(--k-danger); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PosCatalogPage implements OnInit {
  private readonly catalog = inject(PosCatalogService);
  protected readonly last = signal<{ kind: 'ok' | 'error'; text: string } | null>(null);

  ngOnInit(): void {
    void this.catalog.loadCatalog();
  }

  protected resolve(text: string): void {
    const code = text.trim();
    if (code === '') return;
    this.last.set(describeCode(this.catalog.findByCode(code), code));
  }

  protected picked(p: CatalogProduct): void {
    this.last.set({ kind: 'ok', text: `تم اختيار: ${p.product_name ?? ''}` });
  }
}
