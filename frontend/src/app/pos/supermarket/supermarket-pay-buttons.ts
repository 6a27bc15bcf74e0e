import { Injectable, computed, inject, signal } from '@angular/core';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { HIDDEN_PAY_BUTTONS_KEY, PAY_BUTTONS, readHiddenButtons, writeHiddenButtons } from './pay-buttons';

/** The supermarket till's payment buttons this device shows. */
@Injectable({ providedIn: 'root' })
export class SupermarketPayButtons {
  private readonly store = inject(LOCAL_STORE);
  readonly hidden = signal(readHiddenButtons(this.store.get(HIDDEN_PAY_BUTTONS_KEY)));
  readonly shown = computed(() => PAY_BUTTONS.filter((b) => !this.hidden().has(b.id)));

  toggle(id: string): void {
    const next = new Set(this.hidden());
    if (next.has(id)) next.delete(id);
    else next.add(id);
    this.save(next);
  }

  showAll(): void {
    this.save(new Set());
  }

  private save(hidden: ReadonlySet<string>): void {
    this.hidden.set(hidden);
    this.store.set(HIDDEN_PAY_BUTTONS_KEY, writeHiddenButtons(hidden));
  }
}
