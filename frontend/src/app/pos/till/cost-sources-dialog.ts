import { HttpClient } from '@angular/common/http';
import { DIALOG_DATA } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { MoneyDecimals, fromNumber, moneyToText } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { KitDialogFrame, readMoneyEntry } from '../../shared';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import {
  COST_SOURCES_MESSAGE, COST_SOURCES_NONE, CostLot, correctableLots, lotLabel, revalueDoneText, revalueErrorText,
} from '../costing/cost-sources';

export interface CostSourcesData {
  productId: string | number;
  name: string;
  lots: CostLot[];
  decimals: MoneyDecimals;
  /** The cashier may correct an opening stocktake's cost. */
  canCorrect: boolean;
}

/** Reads a product's cost lots; throws when the server cannot be asked. */
export function readCostLots(http: HttpClient, productId: string | number): Promise<CostLot[]> {
  return firstValueFrom(http.get<CostLot[]>(apiUrl(API_PREFIX, 'inventory/movements/cost-lots/'), { params: { product: String(productId) } }))
    .then((r) => (Array.isArray(r) ? r : []));
}

/** "Where does this cost come from": the product's lots on the shelf, oldest first, and the correction of an opening count's cost. */
@Component({
  selector: 'app-cost-sources',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="'تكلفة «' + data.name + '» على الرفّ'" testId="cost-sources-dialog">
      @if (lots().length) {
        <dl class="cs__lots">
          @for (l of lots(); track l.id) {
            <div data-testid="cost-lot"><dt>{{ label(l) }}</dt><dd dir="ltr">{{ l.quantity }} × {{ cost(l.unit_cost) }}</dd></div>
          }
        </dl>
        <p class="muted cs__note">{{ message }}</p>
      } @else {
        <p class="muted cs__note" data-testid="cost-sources-none">{{ none }}</p>
      }
      <div kitDialogActions>
        @if (data.canCorrect && correctable().length) {
          <button type="button" class="btn" data-testid="cost-correct" [disabled]="busy()" (click)="correct()">
            {{ correctable().length === 1 ? 'تصحيح تكلفة الجرد' : 'تصحيح تكلفة جرد…' }}</button>
        }
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .cs__lots { margin: 0 0 10px; display: flex; flex-direction: column; gap: 4px; min-width: 320px; }
    .cs__lots div { display: flex; justify-content: space-between; gap: 16px; padding: 4px 0; border-bottom: 1px solid var(--k-line); }
    .cs__lots dd { margin: 0; font-variant-numeric: tabular-nums; }
    .cs__note { margin: 0; font-size: 13px; max-width: 440px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CostSourcesDialog {
  protected readonly data = inject<CostSourcesData>(DIALOG_DATA);
  private readonly http = inject(HttpClient);
  private readonly confirm = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  private readonly catalog = inject(PosCatalogService);
  protected readonly lots = signal<CostLot[]>(this.data.lots);
  protected readonly correctable = signal(correctableLots(this.data.lots));
  protected readonly busy = signal(false);
  protected readonly message = COST_SOURCES_MESSAGE;
  protected readonly none = COST_SOURCES_NONE;
  protected readonly label = lotLabel;

  protected cost(unitCost: unknown): string {
    const n = Number(unitCost);
    return Number.isFinite(n) ? moneyToText(fromNumber(n), this.data.decimals) : String(unitCost ?? '');
  }

  /** Which opening lot (one question each, the dearest first), its new cost, the confirmation, then the server. */
  protected async correct(): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      const lot = await this.pickLot();
      if (lot) await this.revalue(lot);
    } finally {
      this.busy.set(false);
    }
  }

  private async pickLot(): Promise<CostLot | null> {
    const lots = this.correctable();
    if (lots.length === 1) return lots[0];
    for (const l of lots) {
      const a = await this.confirm.ask({
        title: 'أيّ جردٍ تصحّح؟', message: `${lotLabel(l)} — ${l.quantity} × ${this.cost(l.unit_cost)}`, type: 'info',
        confirmLabel: 'هذا', extraLabel: 'التالي', cancelLabel: 'إلغاء',
      });
      if (a.choice === 'confirm') return l;
      if (a.choice === 'cancel') return null;
    }
    return null;
  }

  private async revalue(lot: CostLot): Promise<void> {
    const asked = await this.confirm.ask({
      title: 'تصحيح تكلفة الجرد الافتتاحي', type: 'info', confirmLabel: 'متابعة', cancelLabel: 'إلغاء',
      rows: [{ label: 'الحركة', value: lotLabel(lot) }, { label: 'الكمية الباقية منها', value: lot.quantity }, { label: 'التكلفة الحالية', value: this.cost(lot.unit_cost) }],
      inputPlaceholder: 'تكلفة الوحدة الجديدة', inputMode: 'decimal', inputRequired: true,
    });
    if (asked.choice !== 'confirm') return;
    const entry = readMoneyEntry(asked.input, 3);
    if (!entry || !entry.ok || entry.value <= 0) return void this.notices.error('اكتب تكلفةً أكبر من صفر.');
    const newCost = moneyToText(entry.value, 3);
    const quantity = Number(lot.quantity);
    const value = (c: number) => moneyToText(fromNumber(Math.round(quantity * c * 1000) / 1000), this.data.decimals);
    const sure = await this.confirm.ask({
      title: 'تأكيد التصحيح', type: 'warning', message: `قيمة ${lot.quantity} على الرفّ: ${value(Number(lot.unit_cost))} ← ${value(Number(newCost))}`,
      confirmLabel: 'صحّح التكلفة', cancelLabel: 'إلغاء',
    });
    if (sure.choice !== 'confirm') return;
    let reply: { sold_cost_correction?: unknown };
    try {
      reply = await firstValueFrom(this.http.post<{ sold_cost_correction?: unknown }>(
        apiUrl(API_PREFIX, `inventory/movements/${encodeURIComponent(String(lot.id))}/revalue-cost/`), { unit_cost: newCost, note: '' }));
    } catch (e) {
      return void this.notices.error(revalueErrorText(e));
    }
    const correction = Number(reply?.sold_cost_correction ?? 0) || 0;
    this.notices.success(revalueDoneText(lot.quantity, this.cost(lot.unit_cost), this.cost(newCost), correction, (x) => moneyToText(fromNumber(x), this.data.decimals)));
    // The shelf's lots and the catalogue's layers as the server rebuilt them.
    const lots = await readCostLots(this.http, this.data.productId).catch(() => this.lots());
    this.lots.set(lots);
    this.correctable.set(correctableLots(lots));
    void this.catalog.loadCatalog();
  }
}
