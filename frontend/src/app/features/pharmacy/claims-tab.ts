import { ChangeDetectionStrategy, Component, computed, effect, inject, input, output, signal, untracked } from '@angular/core';
import { moneyToText, toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { InsuranceCompany } from '../../domain/payment/insurance';
import { KitDialogService } from '../../shared';
import { CLAIM_STATUS_TEXT, ClaimStatus, DEFAULT_CLAIM_FILTER, InsuranceClaim, isOpenClaim, selectionError } from '../../domain/pharmacy/claim-rules';
import { PharmacyService } from '../../domain/pharmacy/pharmacy.service';
import { refusalText } from './refusal';
import { SettleClaimsDialog, SettleData } from './settle-claims-dialog';

const STATUS_FILTERS: readonly [string, string][] = [
  [DEFAULT_CLAIM_FILTER, 'المفتوحة'], ['pending', 'قيد الانتظار'], ['approved', 'معتمدة'], ['rejected', 'مرفوضة'], ['paid', 'مسددة'], ['cancelled', 'ملغاة'], ['', 'الكل'],
];

/** Insurance claims: filtered by status and company, approved, rejected with a reason or reopened, and settled a company at a time. */
@Component({
  selector: 'app-claims-tab',
  template: `
    <div class="p-filters p-card">
      <select class="k-input" data-testid="claims-status" [value]="status()" (change)="status.set($any($event.target).value)">
        @for (s of statusFilters; track s[0]) { <option [value]="s[0]">{{ s[1] }}</option> }
      </select>
      <select class="k-input" data-testid="claims-company" [value]="company()" (change)="company.set($any($event.target).value)">
        <option value="">كل الشركات</option>
        @for (c of companies(); track c.id) { <option [value]="c.id">{{ c.name }}</option> }
      </select>
      <span class="p-fill"></span>
      @if (chosen().length) { <span data-testid="claims-chosen">المحدد: {{ chosen().length }} — {{ chosenTotal() }}</span> }
      <button type="button" class="btn btn--primary" data-testid="claims-settle" [disabled]="!chosen().length" (click)="settle()">تسوية المحدد</button>
    </div>
    @if (!online()) { <p class="k-alert k-alert--warning" data-testid="claims-offline">المطالبات تتطلب اتصالاً بالخادم.</p> }
    @if (error()) { <p class="k-alert k-alert--error" role="alert" data-testid="claims-error">{{ error() }}</p> }
    <table class="kit-plain-table" data-testid="claims-table">
      <thead><tr>
        <th><input type="checkbox" class="ph-check" data-testid="claims-all" aria-label="تحديد الكل" [checked]="allChosen()" (change)="chooseAll()" /></th>
        <th>الشركة</th><th>المريض</th><th>البطاقة</th><th>التاريخ</th><th class="num">قيمة الفاتورة</th><th class="num">حصة المريض</th><th class="num">حصة الشركة</th><th>الحالة</th><th></th>
      </tr></thead>
      <tbody>
        @for (c of rows(); track c.id) {
          <tr data-testid="claim-row">
            <td>@if (open(c)) { <input type="checkbox" class="ph-check" data-testid="claim-pick" [checked]="picked().has(key(c))" (change)="toggle(c)" /> }</td>
            <td>{{ c.company_name }} <small class="muted">{{ c.policy_name }}</small></td><td>{{ c.patient_name }}</td><td dir="ltr" class="ph-code">{{ c.card_number }}</td>
            <td dir="ltr" class="ph-code">{{ c.claim_date }}</td><td class="num">{{ money(c.total_amount) }}</td><td class="num">{{ money(c.patient_share) }}</td>
            <td class="num" data-testid="claim-share">{{ money(c.insurance_share) }}</td>
            <td><span data-testid="claim-status">{{ statusText(c.claim_status) }}</span> @if (c.rejection_reason) { <small class="muted ph-reason" data-testid="claim-reason">{{ c.rejection_reason }}</small> }</td>
            <td class="p-actions">
              @if (c.claim_status === 'pending') {
                <button type="button" class="btn btn--small" data-testid="claim-approve" (click)="setStatus(c, 'approved')">اعتماد</button>
                <button type="button" class="btn btn--small" data-testid="claim-reject" (click)="reject(c)">رفض</button>
              } @else if (c.claim_status === 'approved' || c.claim_status === 'rejected') {
                <button type="button" class="btn btn--small" data-testid="claim-reopen" (click)="setStatus(c, 'pending')">إعادة فتح</button>
              }
            </td>
          </tr>
        } @empty { <tr><td colspan="10" class="p-note">لا مطالبات</td></tr> }
      </tbody>
    </table>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', './pharmacy.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ClaimsTabComponent {
  private readonly pharmacy = inject(PharmacyService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly dialogs = inject(KitDialogService);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  readonly companies = input<InsuranceCompany[]>([]);
  /** A settlement changed the companies' balances. */
  readonly settled = output<void>();
  protected readonly statusFilters = STATUS_FILTERS;
  protected readonly status = signal(DEFAULT_CLAIM_FILTER);
  protected readonly company = signal('');
  protected readonly rows = signal<InsuranceClaim[]>([]);
  protected readonly picked = signal<ReadonlySet<string>>(new Set());
  protected readonly error = signal<string | null>(null);
  protected readonly online = this.reach.isOnline;
  private loadSeq = 0;
  private readonly decimals = this.settings.shopDecimals;
  protected readonly chosen = computed(() => this.rows().filter((c) => this.picked().has(this.key(c))));
  protected readonly chosenTotal = computed(() => moneyToText(this.chosen().reduce((s, c) => s + toThousandthsOr(c.insurance_share, 0), 0), this.decimals()));
  protected readonly allChosen = computed(() => {
    const open = this.rows().filter(isOpenClaim);
    return open.length > 0 && open.every((c) => this.picked().has(this.key(c)));
  });

  constructor() {
    effect(() => {
      const status = this.status();
      const company = this.company();
      const online = this.online();
      untracked(() => void this.load(status, company, online));
    });
  }

  protected key(c: InsuranceClaim): string {
    return String(c.id);
  }

  protected open(c: InsuranceClaim): boolean {
    return isOpenClaim(c);
  }

  protected statusText(s: ClaimStatus): string {
    return CLAIM_STATUS_TEXT[s] ?? s;
  }

  protected money(v: unknown): string {
    return v === undefined || v === null || v === '' ? '—' : moneyToText(toThousandthsOr(v, 0), this.decimals());
  }

  async reload(): Promise<void> {
    await this.load(this.status(), this.company(), this.online());
  }

  private async load(status: string, company: string, online: boolean): Promise<void> {
    const n = ++this.loadSeq;
    this.picked.set(new Set());
    if (!online) {
      this.rows.set([]);
      return;
    }
    try {
      const rows = await this.pharmacy.claims(status, company || null);
      if (n !== this.loadSeq) return;
      this.rows.set(rows);
      this.error.set(null);
    } catch (e) {
      if (n === this.loadSeq) this.error.set(refusalText(e, 'تعذّر تحميل المطالبات.'));
    }
  }

  protected toggle(c: InsuranceClaim): void {
    const next = new Set(this.picked());
    if (next.has(this.key(c))) next.delete(this.key(c));
    else next.add(this.key(c));
    this.picked.set(next);
  }

  protected chooseAll(): void {
    if (this.allChosen()) {
      this.picked.set(new Set());
      return;
    }
    if (!this.company()) {
      this.notices.error('اختر شركة من الفلتر أولاً — التسوية لشركة واحدة في كل مرة.');
      this.picked.set(new Set(this.picked()));
      return;
    }
    this.picked.set(new Set(this.rows().filter(isOpenClaim).map((c) => this.key(c))));
  }

  protected async setStatus(c: InsuranceClaim, status: ClaimStatus, reason?: string): Promise<void> {
    try {
      await this.pharmacy.setClaimStatus(c.id, status, reason);
      await this.reload();
    } catch (e) {
      this.notices.error(refusalText(e, 'تعذّر تحديث المطالبة.'));
    }
  }

  protected async reject(c: InsuranceClaim): Promise<void> {
    const answer = await this.confirm.ask({ title: 'رفض المطالبة', message: 'سبب الرفض (يُحفظ مع المطالبة):', inputPlaceholder: 'سبب الرفض', confirmLabel: 'رفض', type: 'warning' });
    if (answer.choice !== 'confirm') return;
    if (!answer.input.trim()) {
      this.notices.error('سبب الرفض مطلوب.');
      return;
    }
    await this.setStatus(c, 'rejected', answer.input.trim());
  }

  protected async settle(): Promise<void> {
    const chosen = this.chosen();
    const problem = selectionError(chosen);
    if (problem) {
      this.notices.error(problem);
      return;
    }
    const company = this.companies().find((co) => String(co.id) === String(chosen[0].company));
    const data: SettleData = { company: { id: chosen[0].company, name: company?.name ?? chosen[0].company_name ?? '' }, claims: chosen, decimals: this.decimals() };
    const done = await this.dialogs.open<string>(SettleClaimsDialog, data);
    if (!done) return;
    await this.reload();
    this.settled.emit();
  }
}
