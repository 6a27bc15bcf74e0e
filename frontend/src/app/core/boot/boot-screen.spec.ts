import { afterEach, describe, expect, it, vi } from 'vitest';
import { dismissBootScreen } from './boot-screen';

describe('dismissBootScreen', () => {
  afterEach(() => {
    vi.useRealTimers();
    document.body.innerHTML = '';
  });

  it('fades the boot screen out, hides it from assistive technology and removes it after the fade', () => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div id="kesto-boot"></div><app-root></app-root>';
    dismissBootScreen(document);
    const boot = document.getElementById('kesto-boot')!;
    expect(boot.classList.contains('wb-done')).toBe(true);
    expect(boot.getAttribute('aria-hidden')).toBe('true');
    vi.advanceTimersByTime(319);
    expect(document.getElementById('kesto-boot')).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(document.getElementById('kesto-boot')).toBeNull();
    expect(document.querySelector('app-root')).not.toBeNull();
  });

  it('does nothing when the page has no boot screen', () => {
    expect(() => dismissBootScreen(document)).not.toThrow();
  });
});
