import { ChangeDetectionStrategy, Component, computed, inject, input, output } from '@angular/core';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { TillClient } from '../../domain/clients/till-clients';

/** The bill's client (for a sale on account or a surplus kept), its recipient and notes. */
@Component({
  selector: 'app-bill-client',
  template: `
    <div class="r-bill-client" data-testid="bill-client">
      <select class="k-input" aria-label="الزبون" data-testid="bill-client-select" [value]="client()?.id ?? ''" (change)="pick($any($event.target).value)">
        <option value="">زبون نقدي</option>
        @for (c of clients(); track c.id) { <option [value]="c.id" [selected]="c.id === client()?.id">{{ c.name }}@if (c.phone) { — {{ c.phone }} }</option> }
      </select>
      @if (client(); as c) {
        <span class="muted" data-testid="bill-client-balance">الرصيد <b dir="ltr">{{ c.balance ?? '0' }}</b>@if (c.debt_limit && c.debt_limit !== '0' && c.debt_limit !== '0.00') { · السقف <b dir="ltr">{{ c.debt_limit }}</b> }</span>
        <input class="k-input" data-testid="bill-recipient" [placeholder]="recipientRequired() ? 'اسم المستلم (إلزامي)' : 'اسم المستلم'" [value]="payment.salePurchaser()" (input)="payment.salePurchaser.set($any($event.target).value)" />
      }
      <input class="k-input" data-testid="bill-note" [placeholder]="notesRequired() ? 'ملاحظات الفاتورة (إلزامية)' : 'ملاحظات الفاتورة'" [value]="payment.saleNote()" (input)="payment.saleNote.set($any($event.target).value)" />
    </div>
  `,
  styles: `.r-bill-client { display: flex; flex-wrap: wrap; gap: 6px; align-items: center; margin: 8px 0; } .r-bill-client .k-input { width: auto; min-width: 150px; flex: 1; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BillClientComponent {
  protected readonly payment = inject(PosPaymentService);
  private readonly store = inject(StoreSettingsService);
  readonly clients = input.required<readonly TillClient[]>();
  readonly client = input<TillClient | null>(null);
  readonly clientChange = output<TillClient | null>();
  protected readonly recipientRequired = computed(() => this.store.settings().requireInvoiceRecipient);
  protected readonly notesRequired = computed(() => this.store.settings().requireInvoiceNotes);

  protected pick(id: string): void {
    this.clientChange.emit(this.clients().find((c) => String(c.id) === id) ?? null);
  }
}
