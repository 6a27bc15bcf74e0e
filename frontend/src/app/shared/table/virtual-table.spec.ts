import { ChangeDetectionStrategy, Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it } from 'vitest';
import { KitCell, KitColumn, KitVirtualTable } from './virtual-table';

interface Row { name: string; qty: number }

@Component({
  imports: [KitVirtualTable, KitCell],
  template: `
    <kit-virtual-table testId="t" height="200px" [rows]="rows()" [columns]="columns" emptyText="السلة فارغة">
      <ng-template kitCell="qty" let-row><b class="qty">{{ row.qty }}</b></ng-template>
    </kit-virtual-table>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
class Host {
  readonly rows = signal<Row[]>([]);
  readonly columns: KitColumn<Row>[] = [
    { key: 'name', header: 'الصنف', text: (r) => r.name },
    { key: 'qty', header: 'الكمية', width: '80px', align: 'end' },
  ];
}

describe('virtual table', () => {
  it('shows its headers and the empty text, then rows through text and cell templates', async () => {
    const fixture = TestBed.createComponent(Host);
    fixture.detectChanges();
    await fixture.whenStable();
    const el = fixture.nativeElement as HTMLElement;
    expect([...el.querySelectorAll('[role="columnheader"]')].map((h) => h.textContent?.trim())).toEqual(['الصنف', 'الكمية']);
    expect(el.querySelector('[data-testid="table-empty"]')?.textContent).toBe('السلة فارغة');
    fixture.componentInstance.rows.set([{ name: 'خبز', qty: 2 }]);
    fixture.detectChanges();
    await fixture.whenStable();
    expect(el.querySelector('[data-testid="table-empty"]')).toBeNull();
    expect(el.querySelector('[data-testid="t"]')?.getAttribute('aria-rowcount')).toBe('1');
  });

  it('keeps one viewport while the rows go from some to none and back', async () => {
    const fixture = TestBed.createComponent(Host);
    fixture.componentInstance.rows.set([{ name: 'خبز', qty: 2 }]);
    fixture.detectChanges();
    await fixture.whenStable();
    const el = fixture.nativeElement as HTMLElement;
    const viewport = el.querySelector('cdk-virtual-scroll-viewport');
    expect(viewport).not.toBeNull();
    fixture.componentInstance.rows.set([]);
    fixture.detectChanges();
    await fixture.whenStable();
    expect(el.querySelector('[data-testid="table-empty"]')?.textContent).toBe('السلة فارغة');
    expect(el.querySelector('cdk-virtual-scroll-viewport')).toBe(viewport);
    fixture.componentInstance.rows.set([{ name: 'حليب', qty: 1 }]);
    fixture.detectChanges();
    await fixture.whenStable();
    expect(el.querySelector('cdk-virtual-scroll-viewport')).toBe(viewport);
    expect(el.querySelector('[data-testid="table-empty"]')).toBeNull();
  });
});
