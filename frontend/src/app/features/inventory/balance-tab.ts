import { ChangeDetectionStrategy, Component, effect, inject, input, signal, untracked } from '@angular/core';
import { moneyToText, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { serverMessage } from '../../domain/parties/party-store';
import { InventoryService } from '../../domain/inventory/inventory.service';
import { Warehouse } from '../../domain/inventory/warehouse.service';

type Row = Record<string, unknown>;

export const BALANCE_OFFLINE = 'تعذّر حساب الميزان — يحتاج اتصالاً بالخادم.';
const ENTRY_STYLES: readonly [string, string][] = [['mixed', 'مختلط: أصناف ومبالغ'], ['itemized', 'أصناف مفصّلة دائماً'], ['amounts', 'مبالغ بلا أصناف']];
const FIGURES: readonly [string, string][] = [
  ['retail_sales_total', 'مبيعات بالمبلغ بلا أصناف'], ['matched_total', 'ما طابقه الجرد'], ['unmatched_total', 'غير مطابق بعد'], ['estimated_cost', 'تكلفة تقديرية'],
];

/** The retail floor's balance per warehouse (online only), and the two settings that shape it. */
@Component({
  selector: 'app-balance-tab',
  template: `
    <div class="p-filters p-card">
      <select class="k-input" data-testid="balance-warehouse" (change)="warehouse.set($any($event.target).value)">
        @for (w of warehouses(); track w.id) { <option [value]="w.id" [selected]="str(w.id) === warehouse()">{{ w.name }}</option> }
      </select>
      <label class="p-row">طريقة إدخال المبيعات
        <select class="k-input" data-testid="balance-entry-style" [value]="entryStyle()" (change)="setEntryStyle($any($event.target).value)">
          @for (s of styles; track s[0]) { <option [value]="s[0]">{{ s[1] }}</option> }
        </select></label>
      <label class="p-row"><input type="checkbox" data-testid="balance-estimate" [checked]="estimate()" (change)="setEstimate(!estimate())" /> تقدير تكلفة المبيعات غير المفصّلة</label>
    </div>
    @if (error()) { <p class="k-alert k-alert--warning" role="alert" data-testid="balance-error">{{ error() }}</p> }
    @if (balance(); as b) {
      <div class="p-summary" data-testid="balance-figures">
        @for (f of figures; track f[0]) { @if (b[f[0]] !== undefined) { <div class="p-card"><span class="muted">{{ f[1] }}</span><strong [attr.data-testid]="'balance-' + f[0]">{{ money(b[f[0]]) }}</strong></div> } }
        @if (b['unmatched_count'] !== undefined) { <div class="p-card"><span class="muted">مبيعات غير مطابقة</span><strong data-testid="balance-unmatched-count">{{ b['unmatched_count'] }}</strong></div> }
      </div>
    }
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BalanceTabComponent {
  private readonly inventory = inject(InventoryService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly reach = inject(ReachabilityService);
  protected readonly str = (v: unknown) => String(v);
  readonly warehouses = input<Warehouse[]>([]);
  protected readonly styles = ENTRY_STYLES;
  protected readonly figures = FIGURES;
  protected readonly warehouse = signal('');
  protected readonly balance = signal<Row | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly entryStyle = signal(this.settings.settings().salesEntryStyle);
  protected readonly estimate = signal(this.settings.settings().estimateUnitemizedCost);
  private loadSeq = 0;

  constructor() {
    effect(() => {
      const list = this.warehouses();
      if (!this.warehouse() && list.length) untracked(() => this.warehouse.set(String(list.find((w) => w.is_default)?.id ?? list[0].id)));
    });
    effect(() => {
      const w = this.warehouse();
      const online = this.reach.isOnline();
      untracked(() => void this.load(w, online));
    });
  }

  protected money(v: unknown): string {
    return moneyToText(toThousandthsOr(v, 0), this.settings.shopDecimals());
  }

  private async load(warehouse: string, online: boolean): Promise<void> {
    const n = ++this.loadSeq;
    if (!online) {
      this.balance.set(null);
      this.error.set(BALANCE_OFFLINE);
      return;
    }
    if (!warehouse) return;
    try {
      const b = await this.inventory.get<Row>('retail-balance/', { warehouse });
      if (n !== this.loadSeq) return;
      this.balance.set(b);
      this.error.set(null);
    } catch (e) {
      if (n === this.loadSeq) this.error.set(serverMessage(e, [], BALANCE_OFFLINE));
    }
  }

  protected async setEntryStyle(style: string): Promise<void> {
    await this.saveSetting({ sales_entry_style: style }, () => this.entryStyle.set(style));
  }

  protected async setEstimate(on: boolean): Promise<void> {
    await this.saveSetting({ estimate_unitemized_cost: on }, () => this.estimate.set(on));
  }

  private async saveSetting(change: Row, applied: () => void): Promise<void> {
    try {
      await this.settings.updateCountSettings(change);
      applied();
      this.notices.success('حُفظ الإعداد');
      await this.load(this.warehouse(), this.reach.isOnline());
    } catch (e) {
      this.notices.error(serverMessage(e, Object.keys(change), 'تعذّر حفظ الإعداد'));
    }
  }
}
