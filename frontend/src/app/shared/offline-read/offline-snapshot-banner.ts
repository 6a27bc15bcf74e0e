import { ChangeDetectionStrategy, Component, computed, inject, input } from '@angular/core';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { snapshotTimeText } from './snapshot-time';

/** The note over a screen that shows a saved copy or an answer built on the device. */
@Component({
  selector: 'app-offline-snapshot-banner',
  template: `
    <p class="snap" data-testid="offline-snapshot-banner" role="status">
      <span class="snap__badge"> بلا اتصال </span>
      <span> آخر تحديث: {{ time() }} — بيانات محفوظة للعرض بلا اتصال </span>
    </p>
  `,
  styles: `
    :host { display: block; }
    .snap { display: flex; gap: 10px; align-items: center; margin: 0 0 12px; padding: 8px 14px; border-radius: 8px; background: var(--k-warning-soft, #fff4e0); color: var(--k-warning, #7a4500); }
    .snap__badge { padding: 2px 10px; border-radius: 999px; background: var(--k-warning, #a15c00); color: #fff; font-size: 12px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OfflineSnapshotBanner {
  private readonly settings = inject(StoreSettingsService);
  readonly savedAt = input<string | null>(null);
  protected readonly time = computed(() => snapshotTimeText(this.savedAt(), this.settings.regionalSettings().timezone));
}
