import { DestroyRef, Directive, ElementRef, Injector, afterNextRender, effect, inject, input, untracked } from '@angular/core';

/** What entered the browser's top layer last, whoever showed it (the overlays' popovers, a full screen). */
let lastEntered: Element | null = null;
let watched: Document | null = null;

function watchEntries(doc: Document): void {
  if (watched === doc) return;
  watched = doc;
  // The event does not bubble, but a capturing listener sees it on its way to the element.
  doc.addEventListener('beforetoggle', (e) => {
    if ((e as ToggleEvent).newState === 'open') lastEntered = e.target as Element;
  }, true);
  doc.addEventListener('fullscreenchange', () => {
    if (doc.fullscreenElement) lastEntered = doc.fullscreenElement;
  });
}

/** Puts an element in the browser's top layer, last in its order: above everything shown there before it. */
export function raiseToTopLayer(el: HTMLElement): void {
  watchEntries(el.ownerDocument);
  if (el instanceof HTMLDialogElement) {
    // Opened again, so that the focus goes to its first control.
    if (el.open) el.close();
    el.showModal();
  } else if (lastEntered !== el || !el.matches(':popover-open')) {
    // A popover already last stays: taking it out and back lays out and paints the whole page again.
    if (el.matches(':popover-open')) el.hidePopover();
    el.showPopover();
  }
  lastEntered = el;
}

export function leaveTopLayer(el: HTMLElement): void {
  if (el instanceof HTMLDialogElement) {
    if (el.open) el.close();
  } else if (el.matches(':popover-open')) el.hidePopover();
}

/**
 * Draws its element above the kit's dialogs. CDK dialogs live in the
 * browser's top layer (drawn in the order they opened), where no z-index
 * reaches, so what must show over them (the confirmation, the notices) joins
 * that layer too: while `kitTopLayer` is truthy the element is shown there,
 * raised again whenever the value changes or a dialog opens after it. A
 * `<dialog>` element opens modal (the page under it inert), any other
 * element as a manual popover.
 */
@Directive({
  selector: '[kitTopLayer]',
  host: { '[attr.popover]': 'isDialog ? null : "manual"' },
})
export class KitTopLayer {
  /** Shown while truthy; a new value raises it above what opened since. */
  readonly kitTopLayer = input<unknown>();
  private readonly el = inject<ElementRef<HTMLElement>>(ElementRef).nativeElement;
  protected readonly isDialog = this.el instanceof HTMLDialogElement;

  constructor() {
    const injector = inject(Injector);
    effect(() => {
      this.kitTopLayer();
      // Once the content is drawn, so that a modal dialog gives the focus to its first control.
      untracked(() => afterNextRender(() => (this.kitTopLayer() ? raiseToTopLayer(this.el) : leaveTopLayer(this.el)), { injector }));
    });
    // A dialog opened while this is shown would cover it (and, under a modal dialog, be out of reach).
    // The dialog service is looked up once this is first shown: the frame does not load it at start.
    let opened: { unsubscribe(): void } | null = null;
    let destroyed = false;
    const watchDialogs = effect(() => {
      if (!this.kitTopLayer()) return;
      watchDialogs.destroy();
      void import('@angular/cdk/dialog').then(({ Dialog }) => {
        if (destroyed) return;
        opened = injector.get(Dialog).afterOpened.subscribe(() => {
          if (this.kitTopLayer()) queueMicrotask(() => this.kitTopLayer() && raiseToTopLayer(this.el));
        });
      });
    });
    inject(DestroyRef).onDestroy(() => {
      destroyed = true;
      opened?.unsubscribe();
    });
  }
}
