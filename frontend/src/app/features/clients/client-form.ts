import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { todayIn } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LeaveCheck } from '../../shared/form/leave.guard';
import { KitDateInput, KitForm, KitFormField, KitSubmit } from '../../shared';
import { errorBody } from '../../core/session/http-errors';
import { askToLeave } from '../parties/address-filter';
import { serverMessage } from '../../domain/parties/party-store';
import { ClientFormValue, checkClientForm, clientFields, formValueOf } from '../../domain/clients/client-form-model';
import { ClientService } from '../../domain/clients/client.service';

type Row = Record<string, unknown>;

export const CONFLICT_TEXT = 'عدّل جهازٌ آخر هذا الزبون بعد أن فتحتَ النموذج. ما كتبتَه باقٍ هنا: راجِع البيانات الحالية ثم احفظ من جديد.';

/** Adding or editing a client; a stale edit keeps the form and shows what the server now holds. */
@Component({
  selector: 'app-client-form',
  imports: [KitDateInput, KitFormField, KitSubmit, KitForm],
  template: `
    <section class="p-screen p-form" data-testid="client-form" kitForm>
      <header class="p-head"><h1>{{ editId ? 'تعديل بيانات الزبون' : 'إضافة زبون جديد' }}</h1></header>
      @if (conflict(); as c) {
        <div class="k-alert k-alert--warning" data-testid="client-conflict">
          {{ conflictText }}
          <div class="p-note">الاسم الحالي: {{ c['client_name'] }} — الهاتف: {{ c['phone'] || '—' }}</div>
        </div>
      }
      <div class="p-card">
        <div class="p-grid">
          <kit-form-field label="اسم الزبون" [required]="true" [error]="fieldError('name')">
            <input class="k-input" data-testid="client-name-input" [value]="v().name" (input)="set('name', $any($event.target).value)" />
          </kit-form-field>
          <kit-form-field label="الهاتف" [required]="phoneRequired()" [error]="fieldError('phone')">
            <input class="k-input" dir="ltr" inputmode="tel" data-testid="client-phone-input" [value]="v().phone" (input)="set('phone', $any($event.target).value)" />
          </kit-form-field>
          <kit-form-field label="سقف الدين (0 = بلا سقف)" [error]="fieldError('limit')">
            <input class="k-input" inputmode="decimal" data-testid="client-limit-input" [value]="v().debtLimit" (input)="set('debtLimit', $any($event.target).value)" />
          </kit-form-field>
          <kit-form-field label="ملاحظات">
            <input class="k-input" data-testid="client-notes-input" [value]="v().notes" (input)="set('notes', $any($event.target).value)" />
          </kit-form-field>
        </div>
        @if (openingEditable()) {
          <div class="p-grid">
            <kit-form-field label="الرصيد الافتتاحي" [error]="fieldError('opening')">
              <input class="k-input" inputmode="decimal" data-testid="client-opening-input" [value]="v().openingAmount" (input)="set('openingAmount', $any($event.target).value)" />
            </kit-form-field>
            <kit-form-field label="جهة الرصيد">
              <div class="p-seg" role="group">
                <button type="button" data-testid="opening-debit" [attr.aria-pressed]="v().openingSide === 'debit'" (click)="set('openingSide', 'debit')">عليه</button>
                <button type="button" data-testid="opening-credit" [attr.aria-pressed]="v().openingSide === 'credit'" (click)="set('openingSide', 'credit')">له</button>
              </div>
            </kit-form-field>
            <kit-form-field label="تاريخ الرصيد الافتتاحي">
              <kit-date-input testId="client-opening-date" [value]="v().openingDate" (valueChange)="set('openingDate', $event)" />
            </kit-form-field>
          </div>
        }
        @if (editId) {
          <label class="p-row"><input type="checkbox" data-testid="client-active" [checked]="v().active" (change)="set('active', $any($event.target).checked)" /> زبون فعّال</label>
        }
        @if (error() && !errorField()) { <p class="p-error" role="alert" data-testid="form-error">{{ error() }}</p> }
        <div class="p-row">
          <button type="button" class="btn btn--primary" data-testid="client-save" [disabled]="busy() || loading()" kitSubmit (kitSubmit)="save()">حفظ</button>
          <button type="button" class="btn" data-testid="client-cancel" (click)="back()">رجوع</button>
        </div>
      </div>
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ClientFormComponent implements LeaveCheck {
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);
  private readonly clients = inject(ClientService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  protected readonly conflictText = CONFLICT_TEXT;
  protected readonly editId = this.route.snapshot.paramMap.get('id');
  private readonly today = todayIn(this.settings.regionalSettings().timezone || 'UTC');
  protected readonly v = signal<ClientFormValue>(formValueOf(null, this.today, this.settings.shopDecimals()));
  private initial = JSON.stringify(this.v());
  private loaded: Row | null = null;
  protected readonly loading = signal(!!this.editId);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly errorField = signal<string | null>(null);
  protected readonly conflict = signal<Row | null>(null);
  private saved = false;
  protected readonly phoneRequired = computed(() => this.settings.settings().requireClientPhone);
  protected readonly openingEditable = computed(() => {
    this.auth.currentUser();
    return !this.editId || this.auth.can('accounting.party_opening');
  });

  constructor() {
    if (this.editId) void this.load(this.editId);
  }

  private async load(id: string): Promise<void> {
    try {
      const client = await this.clients.getClient(id);
      this.loaded = client;
      this.v.set(formValueOf(client, this.today, this.settings.shopDecimals()));
      this.initial = JSON.stringify(this.v());
    } catch {
      this.notices.error('تعذر تحميل بيانات الزبون');
      this.saved = true;
      void this.router.navigate(['/clients-page']);
    } finally {
      this.loading.set(false);
    }
  }

  protected set<K extends keyof ClientFormValue>(key: K, value: ClientFormValue[K]): void {
    this.v.update((v) => ({ ...v, [key]: value }));
  }

  protected fieldError(field: string): string | null {
    return this.errorField() === field ? this.error() : null;
  }

  canLeave(): boolean | Promise<boolean> {
    if (this.saved || JSON.stringify(this.v()) === this.initial) return true;
    return askToLeave(this.confirm);
  }

  protected back(): void {
    void this.router.navigate(['/clients-page']);
  }

  async save(): Promise<void> {
    if (this.busy()) return;
    const decimals = this.settings.shopDecimals();
    const problem = checkClientForm(this.v(), { phoneRequired: this.phoneRequired(), country: this.settings.regionalSettings().country_code || 'PS', decimals });
    this.error.set(problem?.text ?? null);
    this.errorField.set(problem?.field ?? null);
    if (problem) return;
    this.busy.set(true);
    const name = this.v().name.trim();
    try {
      const fields = clientFields(this.v(), { decimals, create: !this.editId, withOpening: this.openingEditable() });
      if (this.editId) {
        const before = this.conflict() ?? this.loaded ?? {};
        await this.clients.updateClient(this.editId, fields, before, String(before['updated_at'] ?? ''));
        this.notices.success(`تم تعديل بيانات الزبون "${name}" بنجاح`);
      } else {
        await this.clients.createClient(fields);
        this.notices.success(`تم إضافة الزبون "${name}" بنجاح`);
      }
      this.saved = true;
      void this.router.navigate(['/clients-page']);
    } catch (e) {
      const body = errorBody(e);
      if (body['code'] === 'STALE_VERSION' && body['current'] && typeof body['current'] === 'object') {
        this.conflict.set(body['current'] as Row);
        this.error.set(CONFLICT_TEXT);
        this.errorField.set(null);
      } else {
        const fields = this.editId ? ['client_name', 'opening_balance', 'opening_balance_date'] : ['client_name', 'opening_balance_date'];
        this.error.set(serverMessage(e, fields, this.editId ? 'فشل تعديل بيانات الزبون' : 'فشل إضافة الزبون'));
        this.errorField.set(null);
      }
    } finally {
      this.busy.set(false);
    }
  }
}
