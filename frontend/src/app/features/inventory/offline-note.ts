import { ChangeDetectionStrategy, Component, computed, inject, input } from '@angular/core';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';

/** The notice of a list read from the device: the time of its last sync ("غير معروف" when unknown). */
@Component({
  selector: 'app-offline-note',
  template: `@if (offline()) { <p class="k-alert k-alert--warning" data-testid="inventory-offline">بيانات محلية بلا اتصال — آخر مزامنة: {{ when() }}. تُحدَّث عند عودة الاتصال.</p> }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OfflineNote {
  private readonly regional = inject(CurrencyConfigService);
  readonly offline = input(false);
  readonly at = input<number | null>(null);
  protected readonly when = computed(() => {
    const at = this.at();
    return at === null ? 'غير معروف' : this.regional.formatDateTime(at);
  });
}
