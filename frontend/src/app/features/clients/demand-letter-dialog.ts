import { DIALOG_DATA } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { isDesktop } from '../../core/platform/desktop-mode';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { openExternalLater } from '../../core/platform/safe-url';
import { KitDialogFrame } from '../../shared';
import { PartyStore, serverMessage } from '../../domain/parties/party-store';
import { BalanceCheck, NO_PHONE_TEXT, OFFLINE_DEMAND_TEXT, checkBalance } from '../../domain/clients/balance-check';
import { ClientService } from '../../domain/clients/client.service';
import { LETTER_CHECK_TTL_MS, LETTER_TONES, LetterTone, demandLetter, letterSuffix, linkOnlyText } from './demand-letter';
import { POPUP_BLOCKED_TEXT, ReminderClient } from '../../domain/clients/client-reminder';

type Row = Record<string, unknown>;
type CheckState = 'idle' | 'verifying' | BalanceCheck['state'];

const CHECK_LABELS: Record<CheckState, string> = {
  idle: '', verifying: 'جاري التحقّق من الرصيد من الخادم...', verified: 'الرصيد مؤكَّد من الخادم',
  changed: 'تغيّر الرصيد منذ فتح الشاشة — النص بالرصيد الحالي', unverified: 'تعذّر التأكّد من الرصيد: الرصيد كما يعرفه هذا الجهاز',
};

/** A written demand to a debtor in one of three tones, its balance checked against the server, with the statement link when wanted. */
@Component({
  selector: 'app-demand-letter-dialog',
  imports: [FormsModule, KitDialogFrame],
  template: `
    <kit-dialog-frame title="خطاب مطالبة: " [subject]="name" testId="demand-letter" size="wide">
      <div class="p-seg" role="group" aria-label="النبرة">
        @for (t of tones; track t.id) {
          <button type="button" [attr.data-testid]="'letter-tone-' + t.id" [attr.aria-pressed]="tone() === t.id" (click)="tone.set(t.id)">{{ t.label }}</button>
        }
      </div>
      @if (checkLabel()) { <p class="p-note" data-testid="letter-check" [attr.data-state]="state()">{{ checkLabel() }}</p> }
      @if (portalAllowed()) {
        <label class="dl-attach">
          <input type="checkbox" data-testid="letter-attach-link" [ngModel]="attach()" (ngModelChange)="setAttach($event)" [disabled]="busy()" />
          إرفاق رابط كشف الحساب
        </label>
      }
      <textarea class="k-input dl-text" rows="12" readonly data-testid="letter-text" [value]="text()"></textarea>
      @if (error()) { <p class="p-error" role="alert" data-testid="dialog-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="letter-send" [disabled]="busy()" (click)="send()">إرسال واتساب</button>
        <button type="button" class="btn" data-testid="letter-copy" [disabled]="busy()" (click)="copy()">نسخ النص</button>
        @if (suffix()) {
          <button type="button" class="btn" data-testid="letter-link-only" [disabled]="busy()" (click)="sendLinkOnly()">{{ phone ? 'إرسال الرابط وحده' : 'نسخ الرابط وحده' }}</button>
        }
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.dl-text { width: 100%; min-height: 220px; white-space: pre-wrap; margin-top: 10px; } .dl-attach { display: flex; gap: 6px; align-items: center; margin-top: 8px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DemandLetterDialog {
  private readonly client = inject<ReminderClient>(DIALOG_DATA);
  private readonly clients = inject(ClientService);
  private readonly parties = inject(PartyStore);
  private readonly money = inject(CurrencyConfigService);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly notices = inject(NoticeService);
  protected readonly tones = LETTER_TONES;
  protected readonly name = this.client.name || 'الزبون';
  protected readonly phone = String(this.client.phone ?? '').trim();
  protected readonly tone = signal<LetterTone>('friendly');
  protected readonly state = signal<CheckState>('idle');
  private readonly check = signal<BalanceCheck | null>(null);
  private readonly balance = signal(toThousandthsOr(this.client.balance ?? 0, 0));
  protected readonly attach = signal(false);
  protected readonly suffix = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly checkLabel = computed(() => CHECK_LABELS[this.state()]);
  protected readonly portalAllowed = computed(() => this.settings.settings().portalEnabled && this.auth.can('clients.portal') && this.reach.isOnline());
  protected readonly text = computed(() => {
    const letter = demandLetter(this.tone(), this.name, this.money.format(this.balance() / 1000), this.settings.settings().name);
    return this.attach() ? letter + this.suffix() : letter;
  });

  constructor() {
    if (this.reach.isOnline()) void this.verify();
    else this.state.set('unverified');
  }

  /** Reads the balance afresh; a changed one replaces the one on screen and the text follows. */
  private async verify(): Promise<void> {
    this.state.set('verifying');
    const result = await checkBalance(() => this.clients.fetchClient(String(this.client.id)), this.balance(), () => Date.now());
    this.check.set(result);
    this.balance.set(result.balance);
    this.state.set(result.state);
  }

  /** A check older than a minute is redone first; offline nothing is checked. */
  private async fresh(): Promise<void> {
    if (!this.reach.isOnline()) return;
    const last = this.check();
    if (!last || Date.now() - last.at > LETTER_CHECK_TTL_MS) await this.verify();
  }

  protected async setAttach(on: boolean): Promise<void> {
    if (!on) return void this.attach.set(false);
    if (this.suffix()) return void this.attach.set(true);
    this.busy.set(true);
    this.error.set(null);
    try {
      this.suffix.set(await this.linkSuffix());
      this.attach.set(true);
    } catch (e) {
      this.attach.set(false);
      this.error.set(serverMessage(e, [], 'تعذر توليد رابط كشف الحساب الإلكتروني'));
    } finally {
      this.busy.set(false);
    }
  }

  /** The live link when there is one (its address; the PIN was given when it was issued), else a new one. */
  private async linkSuffix(): Promise<string> {
    const path = `clients/${encodeURIComponent(String(this.client.id))}/portal-link/`;
    const shopSuffix = this.settings.settings().portalMessageSuffix;
    const state = await this.parties.get<Row>(path);
    if (state['active'] === true && typeof state['url'] === 'string') return letterSuffix({ url: state['url'] }, shopSuffix);
    const issued = await this.parties.post<Row>(path, {});
    return letterSuffix({ url: String(issued['url'] ?? ''), pin: issued['pin'] ? String(issued['pin']) : null, messageSuffix: issued['message_suffix'] ? String(issued['message_suffix']) : null }, shopSuffix);
  }

  protected async send(): Promise<void> {
    if (!this.reach.isOnline()) return void this.notices.warning(OFFLINE_DEMAND_TEXT);
    if (!this.phone) return void this.notices.warning(NO_PHONE_TEXT);
    // The window opens within the click; a browser blocks one opened after the check.
    const win = openExternalLater(isDesktop());
    if (win.blocked) return void this.notices.error(POPUP_BLOCKED_TEXT);
    this.busy.set(true);
    try {
      await this.fresh();
      win.go(this.money.whatsappUrl(this.phone, this.text()));
    } finally {
      this.busy.set(false);
    }
  }

  protected async copy(): Promise<void> {
    this.busy.set(true);
    try {
      await this.fresh();
      await this.writeClipboard(this.text(), 'تم نسخ نص المطالبة بنجاح');
    } finally {
      this.busy.set(false);
    }
  }

  protected async sendLinkOnly(): Promise<void> {
    const text = linkOnlyText(this.name, this.suffix());
    if (this.phone) openExternalLater(isDesktop()).go(this.money.whatsappUrl(this.phone, text));
    else await this.writeClipboard(text, 'تم نسخ رابط كشف الحساب بنجاح');
  }

  private async writeClipboard(text: string, done: string): Promise<void> {
    try {
      await navigator.clipboard.writeText(text);
      this.notices.success(done);
    } catch {
      this.notices.error('تعذر النسخ إلى الحافظة');
    }
  }
}
