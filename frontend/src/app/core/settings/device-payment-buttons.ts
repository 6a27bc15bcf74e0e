import { Injectable, computed, inject, signal } from '@angular/core';
import { LOCAL_STORE } from '../storage/store-tokens';
import { readJson } from '../storage/web-storage';
import { StoreSettingsService } from './store-settings.service';

export interface PaymentButton {
  readonly id: string;
  readonly label: string;
  /** The shop's methods that offer the button: every group must be allowed, any method of a group suffices. */
  readonly needs: readonly (readonly string[])[];
}

export const PAYMENT_BUTTONS: readonly PaymentButton[] = [
  { id: 'cash', label: 'نقدي', needs: [['cash']] },
  { id: 'card', label: 'بطاقة', needs: [['card']] },
  { id: 'mixed', label: 'دفع متعدد', needs: [['mixed']] },
  { id: 'credit', label: 'آجل', needs: [['credit']] },
  { id: 'bank_transfer', label: 'تحويل بنكي', needs: [['bank_transfer', 'bank']] },
  { id: 'clearing', label: 'مقاصة مع مورد', needs: [['clearing']] },
  { id: 'cash_bank_return', label: 'كاش + إرجاع بنكي', needs: [['cash'], ['bank_transfer', 'bank']] },
];

export const HIDDEN_PAYMENT_BUTTONS_KEY = 'kesto.pos.hiddenPaymentButtons';
const KNOWN = new Set(PAYMENT_BUTTONS.map((b) => b.id));

/** Which of the shop's payment buttons this device hides at the till. */
@Injectable({ providedIn: 'root' })
export class DevicePaymentButtons {
  private readonly store = inject(LOCAL_STORE);
  private readonly settings = inject(StoreSettingsService);

  private readonly hiddenIds = signal<string[]>(this.readHidden());
  readonly hidden = this.hiddenIds.asReadonly();
  readonly customizationAllowed = computed(() => this.settings.allowDevicePaymentCustomization());
  readonly storeButtons = computed(() => {
    const allowed = this.settings.allowedPaymentMethods();
    const ok = (m: string) => allowed.length === 0 || allowed.includes(m);
    return PAYMENT_BUTTONS.filter((b) => b.needs.every((group) => group.some(ok)));
  });

  shows(id: string): boolean {
    if (!this.storeButtons().some((b) => b.id === id)) return false;
    return !this.customizationAllowed() || !this.hiddenIds().includes(id);
  }

  /** Shows a hidden button or hides a shown one, never the last shown button. */
  toggle(id: string): void {
    if (!this.customizationAllowed()) return;
    const hidden = this.hiddenIds();
    if (hidden.includes(id)) {
      this.write(hidden.filter((h) => h !== id));
      return;
    }
    const shown = this.storeButtons().filter((b) => this.shows(b.id));
    if (shown.length > 1 && shown.some((b) => b.id === id)) this.write([...hidden, id]);
  }

  reset(): void {
    this.write([]);
  }

  private readHidden(): string[] {
    const list = readJson<unknown>(this.store, HIDDEN_PAYMENT_BUTTONS_KEY, []);
    return Array.isArray(list) ? list.filter((id): id is string => typeof id === 'string' && KNOWN.has(id)) : [];
  }

  private write(ids: string[]): void {
    this.hiddenIds.set(ids);
    if (ids.length) this.store.set(HIDDEN_PAYMENT_BUTTONS_KEY, JSON.stringify(ids));
    else this.store.remove(HIDDEN_PAYMENT_BUTTONS_KEY);
  }
}
