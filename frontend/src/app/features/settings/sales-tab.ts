import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { RouterLink } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { AuthService } from '../../core/session/auth.service';
import { DevicePaymentButtons } from '../../core/settings/device-payment-buttons';
import { ClientPricePolicy } from '../../core/settings/shop-settings';
import { HeldPolicyPanel } from './held-policy-panel';
import { SettingsApiService } from './settings-api.service';
import { SettingsFormState } from './settings-form-state';

export const PAYMENT_METHODS: [string, string, string][] = [
  ['cash', 'نقدي (كاش)', 'دفع نقدي فوري بالصندوق'],
  ['card', 'بطاقة مصرفية / مدى', 'دفع بالبطاقة ونقاط البيع POS'],
  ['bank_transfer', 'حوالة بنكية / محفظة', 'تحويل بنكي فوري أو محفظة إلكترونية'],
  ['bank', 'إيداع بنكي / شيك', 'إيداع مباشر في الحساب أو شيك مصرفي'],
  ['clearing', 'مقاصة مع مورد', 'دفع الزبون مباشرةً لحساب أو صندوق مورد'],
  ['credit', 'ذمم (على الحساب)', 'بيع آجل يُسجل ديناً على الزبون'],
  ['mixed', 'دفع متعدد (مركب)', 'تقسيم المبلغ على أكثر من وسيلة دفع'],
];

const SORTS: [string, string][] = [['default', 'ترتيب الكتالوج'], ['name', 'الاسم (أ ← ي)'], ['newest', 'الأحدث إضافة'], ['best_selling', 'الأكثر مبيعاً'],
  ['last_sale', 'آخر بيع'], ['last_purchase', 'آخر شراء'], ['price_asc', 'السعر: الأقل'], ['price_desc', 'السعر: الأعلى'], ['stock_asc', 'الكمية: الأقل'], ['stock_desc', 'الكمية: الأكثر']];

/** Payment methods, rounding, price protection, client prices, catalogue order, sales on account and the held-invoice policy. */
@Component({
  selector: 'app-settings-sales-tab',
  imports: [RouterLink, HeldPolicyPanel],
  templateUrl: './sales-tab.html',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SalesTab {
  protected readonly form = inject(SettingsFormState);
  protected readonly buttons = inject(DevicePaymentButtons);
  protected readonly config = inject(CurrencyConfigService);
  protected readonly auth = inject(AuthService);
  private readonly api = inject(SettingsApiService);
  private readonly notices = inject(NoticeService);
  protected readonly methods = PAYMENT_METHODS;
  protected readonly sorts = SORTS;
  protected readonly backfilling = signal(false);
  protected readonly backfillText = signal<string | null>(null);
  protected readonly roundingOptions = computed(() => {
    const presets = [...this.config.roundingPresets()];
    const current = this.form.draft()?.sale_rounding_step ?? '';
    if (current && !presets.includes(current)) presets.push(current);
    return presets;
  });
  protected readonly stockSortWithoutInventory = computed(() => {
    const d = this.form.draft();
    if (!d || d.enable_inventory) return false;
    return [d.pos_catalog_sort, d.purchase_catalog_sort].some((s) => s.startsWith('stock_')) || d.pos_catalog_filter === 'available' || d.purchase_catalog_filter === 'low';
  });

  protected toggleMethod(code: string): void {
    const list = this.form.draft()?.enabled_payment_methods ?? [];
    if (list.includes(code)) {
      if (list.length === 1) {
        this.notices.warning('يجب إبقاء طريقة دفع واحدة على الأقل مفعلة');
        return;
      }
      this.form.update('enabled_payment_methods', list.filter((m) => m !== code));
    } else {
      this.form.update('enabled_payment_methods', [...list, code]);
    }
  }

  protected setPolicy<K extends keyof ClientPricePolicy>(key: K, value: ClientPricePolicy[K]): void {
    const p = this.form.draft()?.client_price_policy;
    if (p) this.form.update('client_price_policy', { ...p, [key]: value });
  }

  protected async backfill(): Promise<void> {
    if (this.backfilling()) return;
    this.backfilling.set(true);
    try {
      const r = await this.api.backfillClientPrices();
      const created = Number(r?.created) || 0;
      const updated = Number(r?.updated) || 0;
      const scanned = Number(r?.scanned) || 0;
      this.backfillText.set(created || updated
        ? `استُخرج ${created} سعراً جديداً${updated ? ` وحُدّث ${updated}` : ''} من ${scanned} صنفاً بيع لزبائن.`
        : `لا أسعار خاصة جديدة — راجعنا ${scanned} صنفاً بيع لزبائن.`);
    } catch {
      this.backfillText.set('تعذّر الاستخراج — تحقّق من الاتصال والصلاحية ثم أعد المحاولة.');
    } finally {
      this.backfilling.set(false);
    }
  }
}
