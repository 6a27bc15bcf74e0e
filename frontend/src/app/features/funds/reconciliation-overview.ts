import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { RouterLink } from '@angular/router';
import { formatDateTime } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { FundsData } from './funds-data';
import { reconLabel, reconState } from './reconciliation-texts';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Row = Record<string, unknown>;

/** One card per fund with its reconciliation state and last reconciliation. */
@Component({
  selector: 'app-fund-reconciliation-overview',
  imports: [MoneyPipe, RouterLink],
  template: `
    @if (error()) { <p class="p-error" role="alert">{{ error() }}</p> }
    <div class="f-cards" data-testid="recon-overview">
      @for (f of data.overview()?.funds ?? []; track f['fund_id']) {
        <div class="p-card">
          <strong>{{ f['fund_name'] }}</strong> <span [class]="'f-state f-state--' + state(f)">{{ label(f) }}</span>
          @if (last(f); as l) { <p class="p-note">آخر مطابقة {{ when(l['as_of']) }}: النظام {{ l['system_balance'] | money }}، الفعلي {{ l['actual_balance'] | money }}، الفرق {{ l['difference'] | money }}</p> }
          <p>رصيد النظام الآن: {{ f['system_balance'] | money }}</p>
          <div class="p-actions"><a class="btn btn--small" [routerLink]="['/funds', f['fund_id'], 'reconcile']">طابق الآن</a>
            <a class="btn btn--small" [routerLink]="['/funds', f['fund_id'], 'statement']">الكشف</a>
            <a class="btn btn--small" [routerLink]="['/funds', f['fund_id'], 'reconcile']">السجلّ</a></div>
        </div>
      }
    </div>
  `,
  styleUrls: ['../../shared/styles/screens.css', './funds.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FundReconciliationOverviewComponent {
  protected readonly data = inject(FundsData);
  private readonly settings = inject(StoreSettingsService);
  protected readonly error = signal<string | null>(null);
  protected readonly state = (f: Row) => reconState(f as never);
  protected readonly label = (f: Row) => reconLabel(f as never);
  protected readonly last = (f: Row) => (f['last'] as Row | null) ?? null;

  constructor() {
    this.data.loadOverview().catch(() => this.error.set('تعذّر تحميل مطابقة الصناديق.'));
  }

  protected when(v: unknown): string {
    return formatDateTime(v, this.settings.regionalSettings());
  }
}
