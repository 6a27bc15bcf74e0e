import { TestBed } from '@angular/core/testing';
import { Route } from '@angular/router';
import { firstValueFrom, of, throwError, toArray } from 'rxjs';
import { describe, expect, it, vi } from 'vitest';
import { FirstScreen } from './first-screen';
import { LandingPreload, PRELOAD } from './landing-preload';
import { buildRoutes } from './route-table';

function marked(routes: Route[], trail = ''): string[] {
  return routes.flatMap((r) => [
    ...(r.data?.[PRELOAD] === true ? [`${trail}/${r.path}`] : []),
    ...marked(r.children ?? [], `${trail}/${r.path}`),
  ]);
}

function strategy() {
  let draw!: () => void;
  const rendered = new Promise<void>((resolve) => (draw = resolve));
  // The paint after the render never comes here: the scripts do not wait for it.
  const drawn = new Promise<void>(() => undefined);
  TestBed.configureTestingModule({ providers: [{ provide: FirstScreen, useValue: { rendered, drawn } }] });
  return { preloader: TestBed.inject(LandingPreload), draw };
}

describe('the screens loaded while the sign-in form waits', () => {
  it('are the frame and the till, and no other screen', () => {
    expect(marked(buildRoutes(false))).toEqual(['/', '//']);
    const frame = buildRoutes(false).find((r) => r.path === '' && r.children)!;
    const till = frame.children!.find((r) => r.data?.[PRELOAD] === true)!;
    expect(till.title).toBe('نقاط البيع — كستو');
  });

  it('load once the first screen is rendered, without waiting for its paint', async () => {
    const { preloader, draw } = strategy();
    const load = vi.fn(() => of('loaded'));
    const done = firstValueFrom(preloader.preload({ path: '', data: { [PRELOAD]: true } }, load));
    await Promise.resolve();
    expect(load).not.toHaveBeenCalled();
    draw();
    expect(await done).toBe('loaded');
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('leave an unmarked screen to load when it is opened', async () => {
    const { preloader, draw } = strategy();
    const load = vi.fn(() => of('loaded'));
    draw();
    expect(await firstValueFrom(preloader.preload({ path: 'products' }, load).pipe(toArray()))).toEqual([]);
    expect(load).not.toHaveBeenCalled();
  });

  it('that fail to load end quietly, to be fetched again when opened', async () => {
    const { preloader, draw } = strategy();
    draw();
    const failed = () => throwError(() => new TypeError('Failed to fetch dynamically imported module'));
    expect(await firstValueFrom(preloader.preload({ path: '', data: { [PRELOAD]: true } }, failed).pipe(toArray()))).toEqual([]);
  });
});
