import { ChangeDetectionStrategy, Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { describe, expect, it, vi } from 'vitest';
import { ReachabilityService } from '../../core/session/reachability.service';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { NoLocalCopyNotice } from './no-local-copy';

@Component({
  imports: [NoLocalCopyNotice],
  template: `<app-no-local-copy #noCopy [tables]="tables()" (retry)="retries = retries + 1" />@if (!noCopy.shown()) { <p data-testid="empty">لا توجد بيانات</p> }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
class ListHost {
  readonly tables = signal<readonly string[]>(['expenses']);
  retries = 0;
}

function host(kept: readonly string[], online: boolean) {
  const isOnline = signal(online);
  const probe = vi.fn(async () => undefined);
  TestBed.configureTestingModule({
    providers: [provideRouter([]), { provide: ReachabilityService, useValue: { isOnline, probe } },
      { provide: LOCAL_DATABASE, useValue: { keepsLocalCopy: (t: string) => kept.includes(t) } }],
  });
  const f = TestBed.createComponent(ListHost);
  f.detectChanges();
  return { f, el: f.nativeElement as HTMLElement, isOnline, probe };
}

describe('the notice of a list the device keeps no copy of', () => {
  it.each([
    [[], false, true],
    [['expenses'], false, false],
    [[], true, false],
    [['expenses'], true, false],
  ] as const)('kept %j, online %s: notice %s, and the empty text only without it', (kept, online, shown) => {
    const { el } = host(kept, online);
    expect(!!el.querySelector('[data-testid="no-local-copy"]')).toBe(shown);
    expect(!!el.querySelector('[data-testid="empty"]')).toBe(!shown);
  });

  it('names only the tables not kept, leaves once the server is back, and its retry probes before asking for a reload', async () => {
    const { f, el, isOnline, probe } = host(['sale_items'], false);
    f.componentInstance.tables.set(['sales', 'sale_items']);
    f.detectChanges();
    expect(el.textContent).toContain('لا توجد نسخة محلية على هذا المتصفح');
    expect(el.textContent).toContain('«المبيعات»');
    expect(el.textContent).not.toContain('أصناف المبيعات');
    (el.querySelector('[data-testid="offline-gate-retry"]') as HTMLButtonElement).click();
    await f.whenStable();
    expect(probe).toHaveBeenCalledOnce();
    expect(f.componentInstance.retries).toBe(1);
    isOnline.set(true);
    f.detectChanges();
    expect(el.querySelector('[data-testid="no-local-copy"]')).toBeNull();
  });
});
