import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute, Router } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { refusalText } from '../accounting/accounting-errors';
import { FundRow } from '../../domain/funds/fund-row';
import { FundService } from '../../domain/funds/fund.service';
import { PartnerService } from './partner.service';
import { MOVEMENT_TYPES, MovementDraft, Partner, movementBody, movementError } from './partner-rules';

/** A partner's movement: capital in or out, a drawing or a profit share, with or without a fund. */
@Component({
  selector: 'app-partner-transaction',
  imports: [FormsModule, OfflineGate],
  template: `
    <section class="p-screen p-form" dir="rtl" data-testid="partner-movement">
      <header class="p-head"><div class="p-head__text"><h1>تسجيل حركة شريك</h1></div></header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else {
        <div class="p-card a-row2">
          <label class="k-field">الشريك
            <select class="k-input" data-testid="move-partner" [ngModel]="draft().partner" (ngModelChange)="edit({ partner: $event })">
              <option value="">اختر الشريك</option>
              @for (p of partners(); track p.id) { <option [value]="'' + p.id">{{ p.name }}</option> }
            </select>
          </label>
          <label class="k-field">نوع الحركة
            <select class="k-input" data-testid="move-type" [ngModel]="draft().transaction_type" (ngModelChange)="edit({ transaction_type: $event })">
              @for (t of types; track t.id) { <option [value]="t.id">{{ t.label }}</option> }
            </select>
          </label>
          <label class="k-field">المبلغ <input class="k-input" inputmode="decimal" data-testid="move-amount" [ngModel]="draft().amount" (ngModelChange)="edit({ amount: $event })" /></label>
          @if (funds().length) {
            <label class="k-field">الصندوق
              <select class="k-input" data-testid="move-fund" [ngModel]="draft().fund" (ngModelChange)="edit({ fund: $event })">
                <option value="">-- بدون تأثير على الصندوق (قيد دفتري) --</option>
                @for (f of funds(); track f.id) { <option [value]="f.id">{{ f.fund_name }}</option> }
              </select>
            </label>
          }
          <label class="k-field" style="grid-column: 1 / -1">ملاحظات <input class="k-input" data-testid="move-notes" [ngModel]="draft().notes" (ngModelChange)="edit({ notes: $event })" /></label>
        </div>
        <div class="a-inline">
          @if (error()) { <span class="a-bad" data-testid="move-error">{{ error() }}</span> }
          <span class="spacer"></span>
          <button type="button" class="btn btn--primary" data-testid="move-save" [disabled]="saving()" (click)="save()">تسجيل الحركة</button>
          <button type="button" class="btn" (click)="back()">رجوع</button>
        </div>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PartnerTransactionComponent {
  private readonly service = inject(PartnerService);
  private readonly fundService = inject(FundService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  protected readonly types = MOVEMENT_TYPES;
  protected readonly screen = new FallbackScreen<true>(() => this.load());
  protected readonly partners = signal<Partner[]>([]);
  protected readonly funds = signal<FundRow[]>([]);
  protected readonly draft = signal<MovementDraft>({ partner: '', transaction_type: 'cash_withdrawal', amount: '', fund: '', notes: '' });
  protected readonly error = signal<string | null>(null);
  protected readonly saving = signal(false);
  private readonly decimals = computed(() => this.settings.shopDecimals());
  /** Drawn once per form and kept for a retry: a lost answer does not record the movement twice. */
  private readonly clientUuid = uuidV4();

  constructor() {
    void this.load();
  }

  async load(): Promise<void> {
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      const [partners, funds] = await Promise.all([this.service.getPartners(), this.fundService.getFunds().catch(() => [] as FundRow[])]);
      const active = partners.filter((p) => p.is_active !== false);
      const activeFunds = funds.filter((f) => f.is_active);
      this.partners.set(active);
      this.funds.set(activeFunds);
      this.screen.show({ data: true, fromCache: false, savedAt: null });
      const wanted = this.route.snapshot.paramMap.get('id') ?? this.route.snapshot.queryParamMap.get('partnerId');
      const partner = active.find((p) => String(p.id) === wanted) ?? active[0];
      this.draft.update((d) => ({ ...d, partner: d.partner || (partner ? String(partner.id) : ''), fund: d.fund || (activeFunds[0] ? String(activeFunds[0].id) : '') }));
    } catch (e) {
      if (!this.screen.failed(e)) this.error.set(refusalText(e, ['detail'], 'تعذر تحميل قائمة الشركاء.'));
    }
  }

  protected edit(p: Partial<MovementDraft>): void {
    this.draft.update((d) => ({ ...d, ...p }));
  }

  protected back(): void {
    void this.router.navigateByUrl('/partners');
  }

  async save(): Promise<void> {
    if (this.saving()) return;
    const d = this.draft();
    const invalid = movementError(d, this.decimals());
    if (invalid) return void this.error.set(invalid);
    this.saving.set(true);
    this.error.set(null);
    try {
      const body = movementBody(d, this.decimals(), this.clientUuid);
      await this.service.createTransaction(body);
      this.notices.success(`تم تسجيل حركة الشريك بقيمة ${this.formats.format(body['amount'])} بنجاح`);
      this.back();
    } catch (e) {
      this.error.set(refusalText(e, ['detail', 'error'], 'فشل تسجيل حركة الشريك'));
    } finally {
      this.saving.set(false);
    }
  }
}
