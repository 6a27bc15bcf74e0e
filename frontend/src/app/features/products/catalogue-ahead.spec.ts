import { TestBed } from '@angular/core/testing';
import { ActivatedRouteSnapshot, RouterStateSnapshot, convertToParamMap } from '@angular/router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AuthService } from '../../core/session/auth.service';
import { ProductService } from '../../domain/products/product.service';
import { catalogueAhead } from './catalogue-ahead';

describe('the catalogue started ahead of the products screen', () => {
  afterEach(() => TestBed.resetTestingModule());

  it.each<[string, string | null, string[], boolean]>([
    ['the catalogue by default, for a viewer', null, ['products.view'], true],
    ['the catalogue asked by name, for an editor', 'catalog', ['products.edit'], true],
    ['another tab', 'categories', ['products.view'], false],
    ['a user who sees only the categories', null, ['products.categories'], false],
  ])('%s: downloaded ahead %s', async (_name, tab, rights, ahead) => {
    const started = vi.fn();
    TestBed.configureTestingModule({
      providers: [
        { provide: AuthService, useValue: { can: (p: readonly string[]) => p.some((r) => rights.includes(r)) } },
        { provide: ProductService, useValue: { catalogueAhead: started } },
      ],
    });
    const route = { queryParamMap: convertToParamMap(tab === null ? {} : { tab }) } as ActivatedRouteSnapshot;
    // The navigation goes on at once, whatever happens to the download.
    expect(TestBed.runInInjectionContext(() => catalogueAhead(route, {} as RouterStateSnapshot))).toBe(true);
    await vi.waitFor(() => expect(started).toHaveBeenCalledTimes(ahead ? 1 : 0));
    if (!ahead) {
      await new Promise((r) => setTimeout(r, 50));
      expect(started).not.toHaveBeenCalled();
    }
  });
});
