import { TestBed } from '@angular/core/testing';
import { Subject } from 'rxjs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { onChanges } from './screen-clock';

describe('change notices', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('reads once for a burst gathered over 300 ms, and on every notice without gathering', () => {
    const notices = new Subject<unknown>();
    let gathered = 0;
    let each = 0;
    TestBed.runInInjectionContext(() => {
      onChanges(notices, () => gathered++, 300);
      onChanges(notices, () => each++);
    });
    for (let i = 0; i < 50; i++) {
      notices.next({ model: 'TableOrder', id: String(i) });
      vi.advanceTimersByTime(5);
    }
    expect(gathered).toBe(0);
    vi.advanceTimersByTime(300);
    expect([gathered, each]).toEqual([1, 50]);
    notices.next({ model: 'Table', id: '1' });
    vi.advanceTimersByTime(300);
    expect(gathered).toBe(2);
  });
});
