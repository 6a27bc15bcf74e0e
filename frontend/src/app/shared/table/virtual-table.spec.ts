import { ChangeDetectionStrategy, Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { CdkVirtualScrollViewport } from '@angular/cdk/scrolling';
import { By } from '@angular/platform-browser';
import { describe, expect, it, vi } from 'vitest';
import { KitCell, KitColumn, KitVirtualTable } from './virtual-table';

interface Row { name: string; qty: number }

@Component({
  imports: [KitVirtualTable, KitCell],
  template: `
    <kit-virtual-table testId="t" height="200px" [rows]="rows()" [columns]="columns" [activeIndex]="active()" emptyText="السلة فارغة">
      <ng-template kitCell="qty" let-row><b class="qty">{{ row.qty }}</b></ng-template>
    </kit-virtual-table>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
class Host {
  readonly rows = signal<Row[]>([]);
  readonly active = signal(-1);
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

  it('draws the rows around an active row out of view in the pass that makes it active, then scrolls to it once they are in', async () => {
    const fixture = TestBed.createComponent(Host);
    fixture.componentInstance.rows.set(Array.from({ length: 500 }, (_, i) => ({ name: `صنف ${i}`, qty: i })));
    fixture.detectChanges();
    await fixture.whenStable();
    const el = fixture.nativeElement as HTMLElement;
    const viewport = fixture.debugElement.query(By.directive(CdkVirtualScrollViewport)).injector.get(CdkVirtualScrollViewport);
    const scrolled: number[] = [];
    const drawnWhenScrolled: boolean[] = [];
    vi.spyOn(viewport, 'scrollToOffset').mockImplementation((offset) => {
      scrolled.push(offset);
      drawnWhenScrolled.push(el.querySelector('[data-row="400"]') !== null);
    });
    expect(el.querySelector('[data-row="400"]')).toBeNull();
    fixture.componentInstance.active.set(400);
    // One pass, with no scroll event after it: the row is drawn without one.
    fixture.detectChanges();
    expect(el.querySelector('[data-row="400"]')?.classList.contains('is-active')).toBe(true);
    expect(scrolled).toEqual([400 * 44]);
    expect(drawnWhenScrolled).toEqual([true]);
  });
});
