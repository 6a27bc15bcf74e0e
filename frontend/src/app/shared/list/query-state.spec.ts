import { ChangeDetectionStrategy, Component } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter } from '@angular/router';
import { RouterTestingHarness } from '@angular/router/testing';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { QueryCodec, QueryState, TYPING_PAUSE_MS } from './query-state';

type F = { q: string };
const codec: QueryCodec<F> = { read: (q) => ({ q: q['q'] ?? '' }), write: (f) => ({ q: f.q }) };

@Component({ template: '', changeDetection: ChangeDetectionStrategy.OnPush })
class ListScreen {
  readonly state = new QueryState<F>(codec);
}

@Component({ template: '', changeDetection: ChangeDetectionStrategy.OnPush })
class OtherScreen {}

describe('QueryState', () => {
  afterEach(() => vi.useRealTimers());

  it('writes typed text once typing pauses, and drops it when the screen is left first', async () => {
    TestBed.configureTestingModule({ providers: [provideRouter([{ path: 'list', component: ListScreen }, { path: 'other', component: OtherScreen }])] });
    const harness = await RouterTestingHarness.create();
    const router = TestBed.inject(Router);
    const list = await harness.navigateByUrl('/list', ListScreen);
    vi.useFakeTimers();
    list.state.type({ q: 'ح' });
    list.state.type({ q: 'حل' });
    await vi.advanceTimersByTimeAsync(TYPING_PAUSE_MS);
    expect(router.url).toBe('/list?q=%D8%AD%D9%84');

    list.state.type({ q: 'حليب' });
    await router.navigateByUrl('/other');
    await vi.advanceTimersByTimeAsync(TYPING_PAUSE_MS * 2);
    expect(router.url).toBe('/other');
  });
});
