import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, DestroyRef, ElementRef, afterNextRender, computed, inject, signal, viewChild, viewChildren } from '@angular/core';
import { MoneyDecimals, moneyToText, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { ClientService } from '../../domain/clients/client.service';
import { KitDialogFrame } from '../../shared';
import { TillClient, TillClients } from '../../domain/clients/till-clients';
import { balanceOf, matchClients, mergeClients } from './client-match';
import { PickerFilter, balanceWord, pickerRows, quickAddProblem, quickAddStart } from './client-picker-rules';
import { ServerClientSearch } from './client-search';
import { tillClientOf } from './till-client-choice';

export interface ClientPickerData {
  query: string;
  current: TillClient | null;
  decimals: MoneyDecimals;
  canCreate: boolean;
}

/** What the picker chose: a client, or the walk-in customer. */
export type ClientPickerResult = { client: TillClient | null };

/** The wide client picker: the panel's search over the whole list, filters, keys, and a quick add. */
@Component({
  selector: 'app-pos-client-picker-modal',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="اختيار الزبون" testId="client-picker" size="wide">
      <input #box class="k-input" data-testid="picker-search" autocomplete="off" placeholder="ابحث عن زبون أو اكتب اسماً جديداً..." aria-label="بحث الزبائن"
        [value]="query()" (input)="typed($any($event.target).value)" (keydown)="key($event)" />
      <div class="cpk__bar">
        <button type="button" class="btn btn--small" data-testid="picker-filter-all" [attr.aria-pressed]="filter() === 'all'" (click)="setFilter('all')">الكل ({{ view().all }})</button>
        <button type="button" class="btn btn--small" data-testid="picker-filter-balance" [attr.aria-pressed]="filter() === 'balance'" (click)="setFilter('balance')">لديهم رصيد ({{ view().withBalance }})</button>
        <span class="cpk__count" data-testid="picker-count">عدد النتائج: {{ view().rows.length }}</span>
        <span class="cpk__gap"></span>
        <button type="button" class="btn btn--small" data-testid="picker-walkin" (click)="ref.close({ client: null })">إرجاع إلى زبون نقدي عام</button>
        @if (data.canCreate) {
          <button type="button" class="btn btn--small" data-testid="picker-add" (click)="startAdd()">+ زبون جديد</button>
        }
      </div>
      @if (adding()) {
        <div class="cpk__add" data-testid="picker-add-form">
          <input class="k-input" data-testid="picker-add-name" placeholder="اسم الزبون" [value]="addName()" (input)="addName.set($any($event.target).value)" />
          <input class="k-input" dir="ltr" inputmode="tel" data-testid="picker-add-phone" placeholder="رقم الهاتف" [value]="addPhone()" (input)="addPhone.set($any($event.target).value)" />
          <button type="button" class="btn btn--primary btn--small" data-testid="picker-add-save" [disabled]="busy()" (click)="save()">إضافة واختيار</button>
          @if (addError()) { <p class="cpk__error" data-testid="picker-add-error">{{ addError() }}</p> }
        </div>
      }
      <ul class="cpk__list" role="listbox" tabindex="0" data-testid="picker-list" (keydown)="key($event)">
        @for (c of view().rows; track c.id; let i = $index) {
          <li #row role="option" class="cpk__row" data-testid="picker-row" [class.is-active]="i === highlight()" [attr.aria-selected]="i === highlight()"
            (click)="choose(c)" (mouseenter)="highlight.set(i)">
            <span class="cpk__name">{{ c.name }}</span>
            @if (isCurrent(c)) { <span class="tag" data-testid="picker-current">محدّد حالياً</span> }
            @if (c.phone) { <span class="cpk__phone" dir="ltr">{{ c.phone }}</span> }
            @if (limitOf(c); as limit) { <span class="cpk__limit">سقف الدين: {{ limit }}</span> }
            <span class="cpk__balance" [class.is-debt]="owes(c)">@if (balanceText(c); as b) {{{ word(c) + ' ' }}<bdi dir="ltr">{{ b }}</bdi>} @else {{{ word(c) }}}</span>
          </li>
        } @empty {
          <li class="cpk__empty">لا زبائن مطابقون</li>
        }
      </ul>
    </kit-dialog-frame>
  `,
  styles: `
    .cpk__bar { display: flex; flex-wrap: wrap; align-items: center; gap: 6px; margin: 8px 0; }
    .cpk__bar .btn[aria-pressed='true'] { border-color: var(--k-primary); background: var(--k-primary-soft); }
    .cpk__count { color: var(--k-muted); font-size: 13px; }
    .cpk__gap { flex: 1; }
    .cpk__add { display: flex; flex-wrap: wrap; gap: 6px; align-items: center; padding: 8px; margin-bottom: 8px; border-radius: 10px; background: var(--k-primary-soft); }
    .cpk__add .k-input { flex: 1; min-width: 160px; }
    .cpk__error { flex-basis: 100%; margin: 0; color: var(--k-danger); }
    .cpk__list { list-style: none; margin: 0; padding: 0; max-height: 56vh; overflow: auto; border: 1px solid var(--k-line); border-radius: 10px; }
    .cpk__row { display: flex; align-items: center; gap: 10px; padding: 8px 12px; border-bottom: 1px solid var(--k-line); cursor: pointer; }
    .cpk__row.is-active { background: var(--k-primary-soft); }
    .cpk__name { flex: 1; font-weight: 600; }
    .cpk__phone, .cpk__limit { color: var(--k-muted); font-size: 13px; }
    .cpk__balance { min-width: 110px; text-align: end; }
    .cpk__balance.is-debt { color: var(--k-danger); }
    .cpk__empty { padding: 16px; text-align: center; color: var(--k-muted); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ClientPickerDialog {
  protected readonly data = inject<ClientPickerData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<ClientPickerResult>>(DialogRef);
  private readonly clients = inject(TillClients);
  private readonly service = inject(ClientService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly box = viewChild.required<ElementRef<HTMLInputElement>>('box');
  private readonly rowEls = viewChildren<ElementRef<HTMLElement>>('row');

  protected readonly query = signal(this.data.query);
  protected readonly filter = signal<PickerFilter>('all');
  protected readonly highlight = signal(0);
  private readonly server = signal<TillClient[]>([]);
  private readonly search = new ServerClientSearch<TillClient>(
    async (text) => (await this.service.searchClients(text)).map(tillClientOf),
    (rows) => this.server.set(rows),
  );
  protected readonly view = computed(() =>
    pickerRows(matchClients(mergeClients(this.clients.clients(), this.server()), this.query()), this.data.current, this.filter()));

  protected readonly adding = signal(false);
  protected readonly addName = signal('');
  protected readonly addPhone = signal('');
  protected readonly addError = signal<string | null>(null);
  protected readonly busy = signal(false);

  constructor() {
    if (this.data.query.trim()) this.search.typed(this.data.query);
    inject(DestroyRef).onDestroy(() => this.search.stop());
    afterNextRender(() => {
      this.box().nativeElement.focus();
      this.box().nativeElement.select();
    });
  }

  private money(t: number): string {
    return moneyToText(Math.abs(t), this.data.decimals);
  }

  protected isCurrent(c: TillClient): boolean {
    return !!this.data.current && String(this.data.current.id) === String(c.id);
  }

  protected owes(c: TillClient): boolean {
    return balanceOf(c) > 0;
  }

  protected word(c: TillClient): string {
    return balanceWord(balanceOf(c));
  }

  protected balanceText(c: TillClient): string | null {
    const b = balanceOf(c);
    return b === 0 ? null : this.money(b);
  }

  protected limitOf(c: TillClient): string | null {
    const limit = toThousandthsOr(c.debt_limit ?? 0, 0);
    return limit > 0 ? this.money(limit) : null;
  }

  protected typed(text: string): void {
    this.query.set(text);
    this.highlight.set(0);
    this.search.typed(text);
  }

  protected setFilter(f: PickerFilter): void {
    this.filter.set(f);
    this.highlight.set(0);
  }

  protected key(e: KeyboardEvent): void {
    const rows = this.view().rows;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (!rows.length) return;
      const next = (this.highlight() + (e.key === 'ArrowDown' ? 1 : -1) + rows.length) % rows.length;
      this.highlight.set(next);
      this.rowEls()[next]?.nativeElement.scrollIntoView({ block: 'nearest' });
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const pick = rows[this.highlight()] ?? rows[0];
      if (pick) this.choose(pick);
    }
  }

  protected choose(c: TillClient): void {
    this.ref.close({ client: c });
  }

  protected startAdd(): void {
    const start = quickAddStart(this.query());
    this.addName.set(start.name);
    this.addPhone.set(start.phone);
    this.addError.set(null);
    this.adding.set(true);
  }

  protected async save(): Promise<void> {
    if (this.busy()) return;
    const name = this.addName().trim();
    const phone = this.addPhone().trim();
    const problem = quickAddProblem(name, phone, {
      phoneRequired: this.settings.settings().requireClientPhone, country: this.settings.regionalSettings().country_code || 'PS',
    });
    this.addError.set(problem);
    if (problem) return;
    this.busy.set(true);
    try {
      const saved = tillClientOf(await this.service.createClient({ client_name: name, ...(phone ? { phone } : {}), is_active: true }));
      this.clients.put(saved);
      this.notices.success(`أُضيف الزبون «${name}»`);
      this.ref.close({ client: saved });
    } catch {
      this.addError.set('تعذّر إضافة الزبون — تحقّق من البيانات والاتصال');
      this.notices.error('تعذّر إضافة الزبون');
    } finally {
      this.busy.set(false);
    }
  }
}
