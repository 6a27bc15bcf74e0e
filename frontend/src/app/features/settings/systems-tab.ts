import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { AuthService } from '../../core/session/auth.service';
import { GroupSettingsPanel } from './group-settings-panel';
import { SettingsDraft } from './settings-draft';
import { LedgerBlocker, LedgerStatus, SettingsApiService } from './settings-api.service';
import { SettingsFormState } from './settings-form-state';

type BoolKey = { [K in keyof SettingsDraft]: SettingsDraft[K] extends boolean ? K : never }[keyof SettingsDraft];

interface SystemRow {
  key: BoolKey;
  label: string;
  on?: string;
  off?: string;
}

const ROWS: SystemRow[] = [
  { key: 'enable_pos', label: 'نقطة البيع (الكاشير)', off: 'يعمل المحل بلا كاشير: الأصناف والمخزون والزبائن والتقارير باقية، وتسوية طلب الأونلاين تُصدر فاتورة عادية دون وردية. يمكن تشغيل الكاشير مجدداً في أي وقت.' },
  { key: 'confirm_sensitive_with_pin', label: 'تأكيد التعديل والإرجاع بالرمز السريع' },
  { key: 'confirm_payments', label: 'تأكيد سند القبض والصرف قبل حفظه' },
  { key: 'confirm_sales', label: 'تأكيد فاتورة البيع قبل حفظها' },
  { key: 'confirm_purchases', label: 'تأكيد فاتورة الشراء قبل حفظها' },
];

const ROWS_AFTER: SystemRow[] = [
  { key: 'enable_shifts', label: 'الورديات وتسليم العهدة النقدية', on: 'بعد التفعيل لن يستطيع أي كاشير تسجيل بيع أو دفعة نقدية حتى يفتح وردية جديدة.', off: 'الإيقاف يترك أي وردية مفتوحة حالياً كما هي دون إغلاق، ويسمح بالبيع المباشر دون قيود.' },
  { key: 'hr_require_attendance', label: 'إلزامية تسجيل الحضور في شؤون الموظفين' },
];

/** The shop's systems: features, confirmations, stock, ledger, restaurant, pharmacy, chat and product groups. */
@Component({
  selector: 'app-settings-systems-tab',
  imports: [GroupSettingsPanel],
  templateUrl: './systems-tab.html',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SystemsTab {
  protected readonly form = inject(SettingsFormState);
  private readonly api = inject(SettingsApiService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  protected readonly config = inject(CurrencyConfigService);
  protected readonly rows = ROWS;
  protected readonly rowsAfter = ROWS_AFTER;
  protected readonly ledger = signal<LedgerStatus | null>(null);
  protected readonly ledgerBusy = signal<'chart' | 'opening' | null>(null);
  protected readonly ledgerLocked = computed(() => {
    const l = this.ledger();
    return !!l && !l.can_enable && !l.enabled;
  });

  constructor() {
    if (this.auth.can('accounting.setup')) {
      this.api.ledgerStatus().then((s) => {
        this.ledger.set(s);
        if (!this.form.seeded()) this.form.update('enable_ledger', !!s.enabled);
      }).catch(() => console.warn('Failed to load ledger status'));
    }
  }

  protected changed(key: BoolKey): boolean {
    const d = this.form.draft();
    return !!d && d[key] !== this.form.savedValue(key);
  }

  protected toggle(key: BoolKey, value: boolean): void {
    this.form.update(key, value);
  }

  protected async runBlocker(b: LedgerBlocker): Promise<void> {
    if (this.ledgerBusy()) return;
    if (b.action === 'chart') {
      this.ledgerBusy.set('chart');
      try {
        const r = await this.api.setupChart();
        if (r?.status) this.ledger.set(r.status);
        this.notices.success('تم تجهيز دليل وشجرة الحسابات بنجاح');
      } catch {
        this.notices.error('تعذر تجهيز دليل الحسابات');
      } finally {
        this.ledgerBusy.set(null);
      }
      return;
    }
    this.ledgerBusy.set('opening');
    try {
      const r = await this.api.openingEntry(this.config.todayIso());
      if (r?.status) this.ledger.set(r.status);
      this.notices.success('تم تسجيل القيد الافتتاحي بنجاح');
    } catch (e) {
      const text = (e as { error?: { error?: unknown } })?.error?.error;
      this.notices.error(typeof text === 'string' && text ? text : 'تعذر تسجيل القيد الافتتاحي');
    } finally {
      this.ledgerBusy.set(null);
    }
  }
}
