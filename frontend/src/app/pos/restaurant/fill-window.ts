import { DestroyRef, ElementRef, afterNextRender, inject } from '@angular/core';

/**
 * Gives the host the distance from the page's top to its own top as the CSS
 * variable `--window-top`, kept up to date as the window or the frame above it
 * changes size (a banner shown, the header wrapping), so that the host can take
 * the rest of the window (`calc(100dvh - var(--window-top))`) and its panels
 * scroll within it instead of the page. Call from a component's constructor.
 */
export function fillWindowBelow(): void {
  const host = inject<ElementRef<HTMLElement>>(ElementRef).nativeElement;
  const destroyRef = inject(DestroyRef);
  afterNextRender(() => {
    const view = host.ownerDocument.defaultView;
    if (!view) return;
    const place = () => host.style.setProperty('--window-top', `${Math.max(0, Math.round(host.getBoundingClientRect().top + view.scrollY))}px`);
    place();
    view.addEventListener('resize', place);
    // The page's body grows when something above the host grows.
    const watch = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(place);
    watch?.observe(host.ownerDocument.body);
    destroyRef.onDestroy(() => {
      view.removeEventListener('resize', place);
      watch?.disconnect();
    });
  });
}
