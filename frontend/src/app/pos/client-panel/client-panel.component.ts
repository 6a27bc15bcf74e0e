import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { ChangeDetectionStrategy, Component, DestroyRef, ElementRef, computed, inject, signal, viewChild } from '@angular/core';
import { Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { ClientReminder } from '../../domain/clients/client-reminder';
import { ClientService } from '../../domain/clients/client.service';
import { KitDialogService, KitPopover } from '../../shared';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { DraftSession } from '../drafts/draft-session';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { TillCheckout } from '../till/till-checkout.service';
import { TillClient, TillClients } from '../../domain/clients/till-clients';
import { ClientDialog, ClientDialogData } from './client-dialog';
import { analyseDebt, debtStatusText } from './client-debt';
import { DROPDOWN_LIMIT, balanceBadge, balanceOf, matchClients, mergeClients } from './client-match';
import { ServerClientSearch } from './client-search';
import { QuickPayData, QuickPayDialog, QuickPayResult } from './quick-pay-dialog';
import { StatementDialogData, TillStatementDialog } from './statement-dialog';
import { ClientPickerData, ClientPickerDialog, ClientPickerResult } from './client-picker-dialog';
import { TillClientChoice, tillClientOf } from './till-client-choice';
import { StaffAccountService } from './staff-account.service';
import { staffPayLine, staffRoom } from './staff-accounts';

/** The top of the till's cart: finding and choosing the sale's client, its balance, the debt meter and the client's actions. */
@Component({
  selector: 'app-pos-client-panel',
  imports: [MoneyTextPipe, KitPopover],
  templateUrl: './client-panel.component.html',
  styleUrl: './client-panel.component.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ClientPanelComponent {
  private readonly clients = inject(TillClients);
  private readonly service = inject(ClientService);
  private readonly choice = inject(TillClientChoice);
  private readonly checkout = inject(TillCheckout);
  private readonly cart = inject(PosCartService);
  private readonly payments = inject(PosPaymentService);
  private readonly settings = inject(StoreSettingsService);
  private readonly currency = inject(CurrencyConfigService);
  private readonly dialogs = inject(KitDialogService);
  private readonly notices = inject(NoticeService);
  private readonly reminder = inject(ClientReminder);
  private readonly auth = inject(AuthService);
  private readonly staff = inject(StaffAccountService);
  protected readonly readOnly = inject(DraftSession).readOnly;
  protected readonly box = viewChild.required<ElementRef<HTMLElement>>('searchBox');

  protected readonly query = signal('');
  protected readonly open = signal(false);
  protected readonly highlight = signal(0);
  private readonly server = signal<TillClient[]>([]);
  private readonly search = new ServerClientSearch<TillClient>(
    async (text) => (await this.service.searchClients(text)).map(tillClientOf),
    (rows) => this.server.set(rows),
  );

  protected readonly client = this.checkout.selectedClient;
  protected readonly matches = computed(() => matchClients(mergeClients(this.clients.clients(), this.server()), this.query(), DROPDOWN_LIMIT));
  protected readonly decimals = this.cart.activeInvoiceDecimals;
  private readonly total = computed(() => this.cart.totals().grandTotal);
  protected readonly balance = computed(() => balanceOf(this.client()));
  protected readonly projected = computed(() => {
    const c = this.client();
    if (!c || c.balance === undefined || c.balance === null || c.balance === '' || this.total() === 0) return null;
    if (this.settings.settings().posProjectedBalance === 'off') return null;
    return this.badge(this.balance() + this.total());
  });
  protected readonly debt = computed(() => {
    const c = this.client();
    return c ? analyseDebt(this.balance(), toThousandthsOr(c.debt_limit ?? 0, 0), this.total()) : null;
  });
  /** While the client is a staff member's account: what their salary still holds after this sale. */
  protected readonly staffStrip = computed(() => {
    const c = this.client();
    this.staff.accounts();
    const account = c ? this.staff.ofClient(c.id) : null;
    if (!c || !account) return null;
    const room = staffRoom(account, this.total(), c.balance ?? null);
    return {
      line: staffPayLine(account, room, (t) => moneyToText(t, this.decimals())).trim(),
      remaining: room.remainingAfter === null ? null : moneyToText(room.remainingAfter, this.decimals()),
      exceeds: room.exceeds,
    };
  });
  protected readonly canPay = computed(() => this.auth.can('clients.receive_payment'));
  protected readonly canCreate = computed(() => this.auth.can('clients.create'));
  protected readonly canEdit = computed(() => this.auth.can('clients.edit'));

  constructor() {
    inject(DestroyRef).onDestroy(() => this.search.stop());
  }

  protected badge(balance: Thousandths): string {
    return balanceBadge(balance, (t) => moneyToText(t, this.decimals()));
  }

  protected owes(c: TillClient): boolean {
    return balanceOf(c) > 0;
  }

  protected badgeOf(c: TillClient): string {
    return this.badge(balanceOf(c));
  }

  protected statusText(): string {
    const d = this.debt();
    return d ? debtStatusText(d) : '';
  }

  // ---- the search box and its drop-down ----

  protected typed(text: string): void {
    this.query.set(text);
    this.highlight.set(0);
    this.open.set(true);
    this.search.typed(text);
  }

  protected key(e: KeyboardEvent): void {
    const n = this.matches().length;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      this.open.set(true);
      if (n) this.highlight.set((this.highlight() + (e.key === 'ArrowDown' ? 1 : -1) + n) % n);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const pick = this.matches()[this.highlight()] ?? this.matches()[0];
      if (pick) this.pick(pick);
      else if (this.query().trim() && this.canCreate()) void this.add();
    } else if (e.key === 'Escape') {
      this.open.set(false);
    }
  }

  protected pick(client: TillClient | null): void {
    this.open.set(false);
    if (!this.choice.select(client)) return;
    this.query.set('');
    this.server.set([]);
  }

  // ---- dialogs and actions ----

  /** A till key's client action; answers the refusal to show, or null once it runs. */
  act(action: 'add' | 'edit' | 'clear' | 'statement' | 'debt_payment'): string | null {
    if (action === 'add') return this.canCreate() ? (void this.add(), null) : 'ليس لديك صلاحية إضافة زبون';
    if (!this.client()) return 'اختر زبوناً أولاً';
    if (action === 'edit') return this.canEdit() ? (void this.edit(), null) : 'ليس لديك صلاحية تعديل بيانات الزبون';
    if (action === 'clear') this.pick(null);
    else if (action === 'statement') this.statement();
    else void this.pay();
    return null;
  }

  private currencyLabel(): string {
    return this.currency.symbol() || this.currency.currencyCode();
  }

  protected async add(): Promise<void> {
    this.open.set(false);
    const saved = await this.dialogs.open<TillClient, ClientDialogData>(ClientDialog, {
      client: null, name: this.query().trim(), currency: this.currencyLabel(), decimals: this.decimals(),
    });
    if (!saved) return;
    this.clients.put(saved);
    this.pick(saved);
    void this.clients.load().then(() => this.clients.put(saved));
  }

  protected async edit(): Promise<void> {
    const c = this.client();
    if (!c) return;
    const saved = await this.dialogs.open<TillClient, ClientDialogData>(ClientDialog, { client: c, currency: this.currencyLabel(), decimals: this.decimals() });
    if (!saved) return;
    this.choice.refresh(saved);
    this.clients.put(saved);
    void this.clients.load();
  }

  protected statement(): void {
    const c = this.client();
    if (c) void this.dialogs.open<void, StatementDialogData>(TillStatementDialog, { client: c, decimals: this.decimals() });
  }

  protected async pay(): Promise<void> {
    const c = this.client();
    if (!c) return;
    const user = this.auth.currentUser();
    const done = await this.dialogs.open<QuickPayResult, QuickPayData>(QuickPayDialog, {
      client: c, bankFunds: this.payments.bankFunds(), decimals: this.decimals(), cashier: user?.full_name || user?.username || '',
    });
    if (!done) return;
    const balance = done.balanceAfter ?? moneyToText(balanceOf(c) - done.settled, 3);
    this.clients.setBalance(c.id, balance);
    this.choice.refresh({ ...c, balance });
    void this.clients.load();
  }

  protected remind(): void {
    const c = this.client();
    if (c) void this.reminder.send(c);
  }

  /** The wide picker, from the panel's text; the walk-in customer is a choice too. */
  protected async openPicker(): Promise<void> {
    this.open.set(false);
    const chosen = await this.dialogs.open<ClientPickerResult, ClientPickerData>(ClientPickerDialog, {
      query: this.query(), current: this.client(), decimals: this.decimals(), canCreate: this.canCreate(),
    });
    if (chosen) this.pick(chosen.client);
  }
}
