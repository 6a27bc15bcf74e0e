import { DOCUMENT } from '@angular/common';
import { Injectable, computed, inject, signal } from '@angular/core';
import { LOCAL_STORE } from '../storage/store-tokens';

export const PRIVACY_MASK_KEY = 'kesto.privacy.globalMask';

const SIGNS = ['₪', 'ش.ج', '\u20C1', '$', '€', '£', '₺', 'ر.س', 'ر.ي', 'ر.ق', 'ر.ع', 'د.أ', 'د.إ', 'د.ك', 'د.ب', 'د.ع', 'د.م', 'د.ج',
  'د.ت', 'د.ل', 'ج.م', 'ج.س', 'ل.ل', 'ل.س', 'أ.م', 'ش.ص', 'ف.ج', 'ف.ق'];
const D = '[0-9\u0660-\u0669]';
// A number with exactly two decimals, or with thousands grouping, not preceded by a digit, "/", ":" or ".".
const MONEY_NUMBER = new RegExp(`(?<![0-9\u0660-\u0669/:.٫])(?:${D}+[.٫]${D}{2}(?!${D})|${D}{1,3}(?:[,٬]${D}{3})+)`);
const SKIPPED_TAGS = new Set(['SCRIPT', 'STYLE', 'TEXTAREA', 'OPTION']);
const MAX_TEXT = 160;

/** Whether a text looks like an amount of money. */
export function looksLikeMoney(text: string): boolean {
  return SIGNS.some((s) => text.includes(s)) || MONEY_NUMBER.test(text);
}

function ownText(el: Element): string {
  let text = '';
  for (const n of Array.from(el.childNodes)) if (n.nodeType === 3) text += n.nodeValue ?? '';
  return text;
}

/** Marks every element whose own text looks like money under a root; returns how many were marked. */
export function markMoney(root: Element): number {
  let marked = 0;
  const visit = (el: Element) => {
    if (SKIPPED_TAGS.has(el.tagName) || el.hasAttribute('data-privacy-skip')) return;
    const own = ownText(el);
    if (own.trim() && (el.textContent ?? '').length <= MAX_TEXT && looksLikeMoney(own)) {
      el.classList.add('pm-money');
      marked++;
    }
    for (const child of Array.from(el.children)) visit(child);
  };
  if (!root.closest('[data-privacy-skip]')) visit(root);
  return marked;
}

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
