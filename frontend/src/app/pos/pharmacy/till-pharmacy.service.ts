import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { ConfirmService } from '../../core/notices/confirm.service';
import { todayIn } from '../../core/regional/date-format';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { silent } from '../../core/session/request-options';
import { shopScopedKey } from '../../core/session/shop-host';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';
import { KitDialogService } from '../../shared';
import { CartLine } from '../../domain/cart/cart-line';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { ControlledDrugDialog, ControlledDrugDialogData } from './controlled-drug-dialog';
import { ControlledForm, NO_FLAGS, PharmacyFlags, Substitute, flaggedKey, localSubstitutes, readFlags } from './pharmacy-rules';

const FLAGS_KEY = 'pos.pharmacy.flags';

/** What a sale may go on with: `controlled` is the dispensing record to send with it. */
export interface PharmacyStep {
  go: boolean;
  controlled?: Record<string, ControlledForm>;
}

/**
 * The till's pharmacy steps: the medicine flags (kept on the device), the
 * dispensing record of controlled medicines and the prescription question
 * before a sale (each asked once per set of lines), and substitutes.
 */
@Injectable({ providedIn: 'root' })
export class TillPharmacyService {
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  private readonly dialogs = inject(KitDialogService);
  private readonly confirm = inject(ConfirmService);
  private readonly catalog = inject(PosCatalogService);
  readonly flags = signal<PharmacyFlags>(NO_FLAGS);
  /** The record given for the controlled lines of this key. */
  private controlled: { key: string; forms: Record<string, ControlledForm> } | null = null;
  /** The prescription lines the cashier confirmed. */
  private prescriptionKey = '';

  private get key(): string {
    return shopScopedKey(FLAGS_KEY, this.store);
  }

  isOn(): boolean {
    return this.settings.settings().enablePharmacy === true;
  }

  /** The cached flags at once, then the server's; a failure keeps the cache. */
  async load(): Promise<void> {
    this.flags.set(readFlags(readJson<unknown>(this.store, this.key, {})));
    if (!this.isOn()) return;
    try {
      const flags = readFlags(await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'pharmacy/pos-flags/'), { context: silent() })));
      this.flags.set(flags);
      this.store.set(this.key, JSON.stringify(flags));
    } catch {
      // The cached lists stay.
    }
  }

  /** The server's substitutes; offline or on a failure, the device's catalogue by scientific name. */
  async substitutes(product: CatalogProduct): Promise<{ rows: Substitute[]; local: boolean }> {
    const local = () => ({ rows: localSubstitutes(product, this.catalog.products()), local: true });
    if (!this.reach.isOnline()) return local();
    try {
      const rows = await firstValueFrom(this.http.get<Substitute[]>(apiUrl(API_PREFIX, 'pharmacy/substitutes/'),
        { params: new HttpParams({ fromObject: { product_id: String(product.id) } }), context: silent() }));
      return { rows: Array.isArray(rows) ? rows : [], local: false };
    } catch {
      return local();
    }
  }

  /** Before a sale: the controlled medicines' record, then the prescription question. */
  async beforeSale(lines: readonly CartLine[]): Promise<PharmacyStep> {
    if (!this.isOn()) return { go: true };
    const s = this.settings.settings();
    const flags = this.flags();
    const register = s.enableControlledDrugsLog;
    const controlledIds = new Set(flags.controlled);
    const controlledKey = register ? flaggedKey(lines, controlledIds) : '';
    if (controlledKey !== '' && this.controlled?.key !== controlledKey) {
      const names = lines.filter((l) => controlledIds.has(String(l.product))).map((l) => l.product_name);
      const today = todayIn(this.settings.regionalSettings().timezone || 'UTC');
      const form = await this.dialogs.open<ControlledForm, ControlledDrugDialogData>(ControlledDrugDialog, { names, today });
      if (!form) return { go: false };
      const ids = [...new Set(lines.filter((l) => controlledIds.has(String(l.product))).map((l) => String(l.product)))];
      this.controlled = { key: controlledKey, forms: Object.fromEntries(ids.map((id) => [id, form])) };
    }
    // The lines the register handles are not asked about again.
    const rxIds = new Set(flags.prescription.filter((id) => !(register && controlledIds.has(id))));
    const rxKey = s.enableRxPrompt ? flaggedKey(lines, rxIds) : '';
    if (rxKey !== '' && rxKey !== this.prescriptionKey) {
      const names = [...new Set(lines.filter((l) => rxIds.has(String(l.product))).map((l) => l.product_name))].join('، ');
      const answer = await this.confirm.ask({ title: 'دواء يلزمه وصفة طبية', message: `هل اطّلعت على وصفة طبية سارية لـ: ${names}؟`, type: 'warning',
        confirmLabel: 'نعم، الوصفة موجودة', cancelLabel: 'لا — أوقف البيع' });
      if (answer.choice !== 'confirm') return { go: false };
      this.prescriptionKey = rxKey;
    }
    return controlledKey !== '' && this.controlled?.key === controlledKey ? { go: true, controlled: this.controlled.forms } : { go: true };
  }

  /** After a sale: the next cart asks anew. */
  reset(): void {
    this.controlled = null;
    this.prescriptionKey = '';
  }
}
