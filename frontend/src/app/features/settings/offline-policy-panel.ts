import { ChangeDetectionStrategy, Component, computed, effect, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import {
  OFFLINE_ACTION_GROUPS, OfflineMode, OfflinePolicy, OfflinePreset, normaliseTimeout, offlinePolicyWarnings, presetPolicy, serialiseOfflinePolicy,
} from '../../core/settings/offline-policy';
import { StoreSettingsService } from '../../core/settings/store-settings.service';

const MODE_LABELS: Record<OfflineMode, string> = { local_first: 'محلي أولاً', online_first: 'الخادم أولاً', online_only: 'اتصال إلزامي فقط' };

const PRESETS: { id: OfflinePreset; label: string; desc: string }[] = [
  { id: 'fast', label: 'سريع (محلي أولاً)', desc: 'كل ما يمكن حفظه محلياً يُحفظ فوراً ويُرسل في الخلفية.' },
  { id: 'balanced', label: 'متوازن (الافتراضي)', desc: 'البيع والقبض والجرد محلياً أولاً، وبقية العمليات تحاول الخادم أولاً.' },
  { id: 'strict', label: 'صارم (الخادم أولاً)', desc: 'البيع والقبض يحاولان الخادم أولاً، وكل ما عداهما يحتاج اتصالاً.' },
];

const GROUP_DESCRIPTIONS: Record<string, string> = {
  sales_pos: 'فواتير البيع وتعديلها وإلغاؤها.', returns: 'مرتجعات البيع والشراء.', payments_funds: 'سندات الزبائن والموردين والشيكات والصناديق.',
  purchases_expenses: 'فواتير الشراء والمصاريف وتصنيفاتها.', inventory_master: 'الزبائن والموردون والأصناف وحركات المخزون.',
  shifts_stocktake: 'الورديات والدرج والجرد والملاحظات والحضور.',
};

/** "تخصيص واحد", "تخصيصان", n "تخصيصات" for 3 to 10, else n "تخصيصاً". */
export function overridesLabel(n: number): string {
  if (n === 1) return 'تخصيص واحد';
  if (n === 2) return 'تخصيصان';
  if (n >= 3 && n <= 10) return `${n} تخصيصات`;
  return `${n} تخصيصاً`;
}

/** The offline policy: a preset, the server time-out and a mode per action. */
@Component({
  selector: 'app-offline-policy-panel',
  templateUrl: './offline-policy-panel.html',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OfflinePolicyPanel {
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  protected readonly presets = PRESETS;
  protected readonly groups = OFFLINE_ACTION_GROUPS;
  protected readonly groupDescriptions = GROUP_DESCRIPTIONS;
  protected readonly modeLabels = MODE_LABELS;
  protected readonly overridesLabel = overridesLabel;
  protected readonly working = signal<OfflinePolicy>(structuredClone(this.settings.offlinePolicy()));
  protected readonly open = signal<Set<string>>(new Set([OFFLINE_ACTION_GROUPS[0].key]));
  protected readonly saving = signal(false);
  protected readonly dirty = computed(() => JSON.stringify(serialiseOfflinePolicy(this.working())) !== JSON.stringify(serialiseOfflinePolicy(this.settings.offlinePolicy())));
  protected readonly overrides = computed(() => Object.keys(serialiseOfflinePolicy(this.working()).actions).length);
  protected readonly warnings = computed(() => offlinePolicyWarnings(this.working(), this.settings.enableShifts()));

  constructor() {
    // Follows the saved policy while the copy is untouched.
    effect(() => {
      const saved = this.settings.offlinePolicy();
      if (!this.dirty()) this.working.set(structuredClone(saved));
    });
  }

  protected timeoutLabel(n: number): string {
    return n >= 3 && n <= 10 ? `${n} ثوانٍ` : `${n} ثانية`;
  }

  protected presetTimeout(id: OfflinePreset): number {
    return presetPolicy(id).onlineFirstTimeoutSec;
  }

  protected choosePreset(id: OfflinePreset): void {
    this.working.set(presetPolicy(id));
  }

  protected setTimeoutSec(value: unknown): void {
    this.working.set({ ...this.working(), onlineFirstTimeoutSec: normaliseTimeout(value) });
  }

  protected setMode(key: string, mode: OfflineMode): void {
    this.working.set({ ...this.working(), actions: { ...this.working().actions, [key]: mode } });
  }

  protected mode(key: string, balanced: OfflineMode): OfflineMode {
    return this.working().actions[key] ?? balanced;
  }

  protected toggleGroup(key: string): void {
    const next = new Set(this.open());
    if (next.has(key)) next.delete(key);
    else next.add(key);
    this.open.set(next);
  }

  protected openAll(on: boolean): void {
    this.open.set(new Set(on ? this.groups.map((g) => g.key) : []));
  }

  protected revert(): void {
    this.working.set(structuredClone(this.settings.offlinePolicy()));
  }

  protected async save(): Promise<void> {
    if (this.saving()) return;
    this.saving.set(true);
    try {
      await this.settings.updateOfflinePolicy(this.working());
      this.working.set(structuredClone(this.settings.offlinePolicy()));
      this.notices.success('تم حفظ سياسة العمل بلا اتصال للمتجر بنجاح');
    } catch (e) {
      const body = (e as { error?: Record<string, unknown> })?.error;
      const text = typeof body?.['error'] === 'string' ? body['error'] : typeof body?.['detail'] === 'string' ? body['detail'] : 'تعذّر حفظ سياسة العمل بلا اتصال';
      this.notices.error(text as string);
    } finally {
      this.saving.set(false);
    }
  }
}
