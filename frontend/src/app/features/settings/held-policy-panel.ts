import { ChangeDetectionStrategy, Component, computed, effect, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import {
  HELD_BOUNDS, HELD_EVENTS, HeldPolicy, HeldPolicyKey, HeldPreset, heldNumber, heldPresetPolicy, matchingHeldPreset, normaliseHeldPolicy, sameHeldPolicy,
} from '../../core/settings/held-policy';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { HELD_PRESET_CARDS, HELD_SECTIONS, heldFieldShown } from './held-policy-fields';
import { SettingsApiService } from './settings-api.service';

/** The held-invoice policy, edited beside the sales settings and saved by its own button. */
@Component({
  selector: 'app-held-policy-panel',
  templateUrl: './held-policy-panel.html',
  styles: `.held-section { margin: 18px 0 8px; font-size: 15px; }
    .s-grid label.s-switch { flex-direction: row; align-items: center; gap: 8px; align-self: end; min-height: 38px; }
    .held-events { grid-column: span 2; border: 0; padding: 0; margin: 0; display: flex; flex-flow: row wrap; gap: 2px 16px; }
    .held-events legend { padding: 0; margin-bottom: 6px; font-size: 14px; }
    .held-actions { justify-content: flex-end; margin-top: 16px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class HeldPolicyPanel {
  private readonly settings = inject(StoreSettingsService);
  private readonly api = inject(SettingsApiService);
  private readonly notices = inject(NoticeService);
  protected readonly presets = HELD_PRESET_CARDS;
  protected readonly sections = HELD_SECTIONS;
  protected readonly form = signal<HeldPolicy>(structuredClone(this.settings.heldPolicy()));
  protected readonly roles = signal<string[]>([]);
  protected readonly saving = signal(false);
  protected readonly dirty = computed(() => !sameHeldPolicy(this.form(), this.settings.heldPolicy()));
  protected readonly chosen = computed(() => matchingHeldPreset(this.form()));
  /** The role names offered, with the current one kept when the shop no longer lists it. */
  protected readonly roleOptions = computed(() => {
    const current = this.form().handoff_default_role;
    return current && !this.roles().includes(current) ? [...this.roles(), current] : this.roles();
  });

  constructor() {
    void this.api.roleNames().then((names) => this.roles.set(names));
    // Follows the saved policy while the form is untouched.
    effect(() => {
      const saved = this.settings.heldPolicy();
      if (!this.dirty()) this.form.set(structuredClone(saved));
    });
  }

  protected shown(key: HeldPolicyKey): boolean {
    return heldFieldShown(key, this.form(), this.settings.enableShifts());
  }

  protected range(key: HeldPolicyKey): readonly [number, number] {
    return HELD_BOUNDS[key as keyof typeof HELD_BOUNDS];
  }

  protected value(key: HeldPolicyKey): unknown {
    return this.form()[key];
  }

  protected choosePreset(id: HeldPreset): void {
    this.form.set(heldPresetPolicy(id));
  }

  protected set(key: HeldPolicyKey, value: unknown): void {
    this.form.set(normaliseHeldPolicy({ ...this.form(), [key]: value }));
  }

  /** A number rounded and held within its bounds; the field shows what was kept. */
  protected setNumber(key: keyof typeof HELD_BOUNDS, input: HTMLInputElement): void {
    const n = heldNumber(key, input.value === '' ? this.form()[key] : input.value);
    input.value = String(n);
    this.set(key, n);
  }

  protected hasEvent(key: keyof typeof HELD_EVENTS, event: string): boolean {
    return this.form()[key].includes(event);
  }

  protected toggleEvent(key: keyof typeof HELD_EVENTS, event: string, on: boolean): void {
    const list = this.form()[key].filter((e) => e !== event);
    this.set(key, on ? [...list, event] : list);
  }

  protected revert(): void {
    this.form.set(structuredClone(this.settings.heldPolicy()));
  }

  protected async save(): Promise<void> {
    if (this.saving()) return;
    this.saving.set(true);
    try {
      await this.settings.updateHeldPolicy(this.form());
      this.form.set(structuredClone(this.settings.heldPolicy()));
      this.notices.success('حُفظت سياسة الفواتير المعلّقة — تصل كل الأجهزة');
    } catch {
      this.notices.error('تعذّر حفظ سياسة الفواتير المعلّقة');
    } finally {
      this.saving.set(false);
    }
  }
}
