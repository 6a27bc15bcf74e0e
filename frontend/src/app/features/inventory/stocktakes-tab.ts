import { ChangeDetectionStrategy, Component, computed, inject, input, signal } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { errorBody } from '../../core/session/http-errors';
import { KitFormField } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { StocktakePanel } from './stocktake-panel';
import { StocktakeService } from './stocktake.service';
import { Warehouse } from '../../domain/inventory/warehouse.service';

type Row = Record<string, unknown>;

/** Stocktake sessions: the history, a new session (joining the open one on a 409), the counting panel. */
@Component({
  selector: 'app-stocktakes-tab',
  imports: [KitFormField, StocktakePanel],
  template: `
    @if (openId() !== null) {
      <app-stocktake-panel [sessionId]="openId()!" (closed)="close()" />
    } @else {
      <div class="p-card" data-testid="stocktake-new">
        <div class="p-grid">
          <kit-form-field label="المخزن" [required]="true">
            <select class="k-input" data-testid="stocktake-warehouse" (change)="chosen.set($any($event.target).value)">
              <option value="" [selected]="!warehouse()">اختر المخزن</option>
              @for (w of warehouses(); track w.id) { <option [value]="w.id" [selected]="str(w.id) === warehouse()">{{ w.name }}</option> }
            </select>
          </kit-form-field>
          <kit-form-field label="نوع الجرد">
            <select class="k-input" data-testid="stocktake-mode" [value]="mode()" (change)="mode.set($any($event.target).value)">
              <option value="partial">جرد جزئي</option><option value="full">جرد شامل</option>
            </select>
          </kit-form-field>
          <kit-form-field label="الاسم (اختياري)"><input class="k-input" data-testid="stocktake-name" [value]="name()" (input)="name.set($any($event.target).value)" /></kit-form-field>
        </div>
        <label class="p-row"><input type="checkbox" data-testid="stocktake-blind" [checked]="blind()" (change)="blind.set(!blind())" /> جرد أعمى (لا يظهر رصيد النظام للعدّادين)</label>
        @if (error()) { <p class="p-error" role="alert" data-testid="stocktake-create-error">{{ error() }}</p> }
        <button type="button" class="btn btn--primary" data-testid="stocktake-start" [disabled]="busy()" (click)="start()">بدء جلسة جرد</button>
      </div>
      <table class="kit-plain-table" data-testid="stocktakes-table">
        <thead><tr><th>الرقم</th><th>الاسم</th><th>المخزن</th><th>الحالة</th><th></th></tr></thead>
        <tbody>
          @for (s of rows(); track s['id']) {
            <tr data-testid="stocktake-row"><td>{{ s['serial'] ?? '—' }}</td><td>{{ s['name'] }}</td><td>{{ s['warehouse_name'] }}</td><td>{{ statusLabel(s['status']) }}</td>
              <td><button type="button" class="btn btn--small" data-testid="stocktake-open" (click)="openId.set($any(s['id']))">فتح</button></td></tr>
          }
        </tbody>
      </table>
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class StocktakesTabComponent {
  private readonly stocktakes = inject(StocktakeService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly settings = inject(StoreSettingsService);
  readonly warehouses = input<Warehouse[]>([]);
  protected readonly rows = signal<Row[]>([]);
  protected readonly openId = signal<string | number | null>(null);
  protected readonly chosen = signal('');
  protected readonly str = (v: unknown) => String(v);
  protected readonly warehouse = computed(() => this.chosen() || String(this.warehouses().find((w) => w.is_default)?.id ?? ''));
  protected readonly mode = signal<'partial' | 'full'>('partial');
  protected readonly name = signal('');
  protected readonly blind = signal((this.settings.settings() as unknown as Record<string, unknown>)['stocktakeBlindDefault'] === true);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);

  constructor() {
    void this.reload();
    inject(AuthService);
  }

  protected statusLabel(s: unknown): string {
    return s === 'committed' ? 'معتمد' : s === 'cancelled' ? 'ملغى' : 'قيد العدّ';
  }

  async reload(): Promise<void> {
    const { rows } = await this.stocktakes.list().catch(() => ({ rows: [] as Row[] }));
    this.rows.set(rows);
  }

  protected close(): void {
    this.openId.set(null);
    void this.reload();
  }

  protected async start(): Promise<void> {
    if (this.busy()) return;
    if (!this.warehouse()) {
      this.error.set('الرجاء اختيار المخزن المراد جرده.');
      return;
    }
    this.busy.set(true);
    this.error.set(null);
    try {
      const made = await this.stocktakes.create({ warehouse: this.warehouse(), mode: this.mode(), name: this.name().trim(), note: '', blind: this.blind() });
      this.notices.success('بدأت جلسة الجرد');
      this.openId.set(made['id'] as string);
    } catch (e) {
      const body = errorBody(e);
      const open = body['session'] as Row | undefined;
      if ((e as { status?: number }).status === 409 && open) {
        const answer = await this.confirm.ask({ title: 'جلسة مفتوحة', message: `${String(body['detail'] ?? '')} أتنضم إليها؟`, confirmLabel: 'انضمام', cancelLabel: 'رجوع' });
        if (answer.choice === 'confirm') this.openId.set(open['id'] as string);
      } else this.error.set(serverMessage(e, ['warehouse'], 'فشل بدء جلسة الجرد'));
    } finally {
      this.busy.set(false);
    }
  }
}
