import { DOCUMENT } from '@angular/common';
import { Injectable, computed, inject, signal } from '@angular/core';
import { LOCAL_STORE } from '../storage/store-tokens';
import { markMoney } from './privacy-mask-scan';

export const PRIVACY_MASK_KEY = 'kesto.privacy.globalMask';

/** The header's privacy mask: blurs money figures on every screen. */
@Injectable({ providedIn: 'root' })
export class PrivacyMaskService {
  private readonly doc = inject(DOCUMENT);
  private readonly store = inject(LOCAL_STORE);
  private readonly global = signal(this.store.get(PRIVACY_MASK_KEY) === '1');
  private readonly pageMask = signal<{ on: () => boolean; reveal: () => void } | null>(null);
  private observer: MutationObserver | null = null;
  private pending = new Set<Element>();
  private frame = 0;

  readonly globalMasked = this.global.asReadonly();
  readonly masked = computed(() => this.global() || !!this.pageMask()?.on());

  start(): void {
    if (this.global()) this.apply(true);
  }

  toggle(): void {
    if (this.masked()) this.revealAll();
    else this.set(true);
  }

  revealAll(): void {
    this.pageMask()?.reveal();
    this.set(false);
  }

  /** A screen's own mask; the header switch shows either and reveals both. */
  registerPageMask(mask: { on: () => boolean; reveal: () => void } | null): void {
    this.pageMask.set(mask);
  }

  private set(on: boolean): void {
    this.global.set(on);
    this.store.set(PRIVACY_MASK_KEY, on ? '1' : '0');
    this.apply(on);
  }

  private apply(on: boolean): void {
    const rootEl = this.doc.documentElement;
    this.observer?.disconnect();
    this.observer = null;
    if (!on) {
      rootEl.classList.remove('privacy-masked');
      return;
    }
    rootEl.classList.add('privacy-masked');
    markMoney(this.doc.body);
    if (typeof MutationObserver === 'undefined') return;
    this.observer = new MutationObserver((records) => {
      for (const r of records) {
        const target = r.target.nodeType === 1 ? (r.target as Element) : r.target.parentElement;
        if (target) this.pending.add(target);
        for (const n of Array.from(r.addedNodes)) if (n.nodeType === 1) this.pending.add(n as Element);
      }
      if (!this.frame) this.frame = requestAnimationFrame(() => this.flush());
    });
    this.observer.observe(this.doc.body, { childList: true, subtree: true, characterData: true });
  }

  private flush(): void {
    this.frame = 0;
    const batch = [...this.pending];
    this.pending.clear();
    for (const el of batch) if (el.isConnected) markMoney(el);
  }
}
