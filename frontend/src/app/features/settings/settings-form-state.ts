import { Injectable, computed, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { GroupSettings, DEFAULT_GROUP_SETTINGS } from '../../core/settings/shop-settings';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { FormTab, SettingsDraft, draftFrom, formToSend, groupDirty, saveErrorText, tabDirty } from './settings-draft';

export const TAB_LABELS: Record<string, string> = {
  store: 'المتجر', regional: 'الإعدادات الإقليمية', systems: 'الأنظمة', sales: 'البيع والدفع', customers: 'الزبائن والرسائل',
  offline: 'سياسة العمل بلا اتصال', backups: 'النسخ الاحتياطي', appearance: 'المظهر',
};

const FORM_TABS: FormTab[] = ['store', 'systems', 'sales', 'customers'];

/** The settings screen's form: the draft, the saved copy, the chosen logo, the group panel and the save. */
@Injectable()
export class SettingsFormState {
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);

  readonly seeded = signal(false);
  readonly readFailed = signal(false);
  readonly draft = signal<SettingsDraft | null>(null);
  private readonly saved = signal<SettingsDraft | null>(null);
  readonly logo = signal<File | null>(null);
  readonly logoPreview = signal<string | null>(null);
  readonly group = signal<GroupSettings>({ ...DEFAULT_GROUP_SETTINGS });
  private readonly groupSaved = signal<GroupSettings>({ ...DEFAULT_GROUP_SETTINGS });
  readonly templateNote = signal<string | null>(null);
  readonly saving = signal(false);
  readonly error = signal<string | null>(null);

  readonly groupIsDirty = computed(() => groupDirty(this.group(), this.groupSaved()));
  readonly dirtyTabs = computed<FormTab[]>(() => {
    const d = this.draft();
    const s = this.saved();
    if (!d || !s) return [];
    return FORM_TABS.filter((t) => tabDirty(d, s, t, t === 'store' && this.logo() !== null) || (t === 'systems' && this.groupIsDirty()));
  });
  readonly dirty = computed(() => this.dirtyTabs().length > 0);
  readonly dirtyLabels = computed(() => this.dirtyTabs().map((t) => TAB_LABELS[t]).join('، '));

  /** Seeds the form once the settings were read without the cache. */
  async seed(): Promise<void> {
    const ok = await this.settings.whenLoaded(false);
    if (!ok) {
      this.readFailed.set(true);
      return;
    }
    this.retake();
    this.seeded.set(true);
  }

  /** The form and its saved copies from the service again. */
  retake(): void {
    const d = draftFrom(this.settings.settings());
    this.draft.set(d);
    this.saved.set(structuredClone(d));
    this.setLogo(null);
    const g = structuredClone(this.settings.groupSettings());
    this.group.set(g);
    this.groupSaved.set(structuredClone(g));
    this.templateNote.set(null);
  }

  update<K extends keyof SettingsDraft>(key: K, value: SettingsDraft[K]): void {
    const d = this.draft();
    if (d) this.draft.set({ ...d, [key]: value });
  }

  savedValue<K extends keyof SettingsDraft>(key: K): SettingsDraft[K] | undefined {
    return this.saved()?.[key];
  }

  setLogo(file: File | null): void {
    const old = this.logoPreview();
    if (old) URL.revokeObjectURL(old);
    this.logo.set(file);
    this.logoPreview.set(file ? URL.createObjectURL(file) : null);
  }

  discard(): void {
    this.retake();
  }

  /** Saves the shop form and the group settings together; each half is applied on its own success. */
  async save(goToTab: (tab: string) => void): Promise<boolean> {
    if (this.saving()) return false;
    const d = this.draft();
    if (!this.seeded() || !d) {
      this.notices.error('لم تُقرأ إعدادات المتجر بعد — أعد تحميل الصفحة قبل الحفظ');
      return false;
    }
    const dirty = this.dirtyTabs();
    const systemsChanged = this.saved() ? tabDirty(d, this.saved()!, 'systems') : false;
    const sendShop = dirty.some((t) => t !== 'systems') || systemsChanged || !this.groupIsDirty();
    const sendGroup = this.groupIsDirty();
    if (sendShop && !d.name.trim()) {
      goToTab('store');
      this.notices.error('الرجاء إدخال اسم النشاط التجاري');
      return false;
    }
    if (sendShop && d.enabled_payment_methods.length === 0) {
      goToTab('sales');
      this.notices.error('يجب تحديد طريقة دفع واحدة على الأقل');
      return false;
    }
    this.saving.set(true);
    const sentGroup = this.group();
    const jobs: Promise<{ kind: 'shop' | 'group'; reply: Record<string, unknown> }>[] = [];
    if (sendShop) jobs.push(this.settings.updateSettings(formToSend(d, this.logo())).then((reply) => ({ kind: 'shop' as const, reply })));
    if (sendGroup) jobs.push(this.settings.updateGroupSettings({ ...sentGroup }).then((reply) => ({ kind: 'group' as const, reply })));
    const results = await Promise.allSettled(jobs);
    this.saving.set(false);
    let warning: string | null = null;
    let failure: unknown = null;
    for (const r of results) {
      if (r.status === 'rejected') {
        failure ??= r.reason;
        continue;
      }
      if (r.value.kind === 'shop') {
        if (typeof r.value.reply['open_shifts_warning'] === 'string') warning = r.value.reply['open_shifts_warning'] as string;
        const fresh = draftFrom(this.settings.settings());
        this.saved.set(structuredClone(fresh));
        this.draft.set({ ...fresh });
        this.setLogo(null);
      } else {
        const g = structuredClone(this.settings.groupSettings());
        this.group.set(g);
        this.groupSaved.set(structuredClone(g));
        this.templateNote.set(null);
      }
    }
    if (failure) {
      // The half that failed keeps what the user typed and stays dirty.
      this.notices.error(saveErrorText(failure, 'تعذّر حفظ الإعدادات'));
      return false;
    }
    if (warning) this.notices.info(warning);
    else this.notices.success('حُفظت الإعدادات');
    return true;
  }
}
