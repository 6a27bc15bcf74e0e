import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute, Router } from '@angular/router';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { PartnerService } from './partner.service';
import { Partner, PartnerDraft, partnerBody, partnerFormError } from './partner-rules';

const blank = (): PartnerDraft => ({ name: '', phone: '', email: '', notes: '', profit_percentage: '', opening_balance: '', is_active: true });

/** A partner's form: new (with an opening balance) or an edit (the balance is the movements' to change). */
@Component({
  selector: 'app-partner-form',
  imports: [FormsModule, OfflineGate],
  template: `
    <section class="p-screen p-form" dir="rtl" data-testid="partner-form">
      <header class="p-head"><div class="p-head__text"><h1>{{ id ? 'تعديل بيانات الشريك' : 'إضافة شريك جديد' }}</h1></div></header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (ready()) {
        <div class="p-card a-row2">
          <label class="k-field">اسم الشريك <input class="k-input" data-testid="partner-name" [ngModel]="draft().name" (ngModelChange)="edit({ name: $event })" /></label>
          <label class="k-field">نسبة الأرباح (%) <input class="k-input" inputmode="decimal" data-testid="partner-share" [ngModel]="draft().profit_percentage" (ngModelChange)="edit({ profit_percentage: $event })" /></label>
          <label class="k-field">الهاتف <input class="k-input" [ngModel]="draft().phone" (ngModelChange)="edit({ phone: $event })" /></label>
          <label class="k-field">البريد الإلكتروني <input class="k-input" [ngModel]="draft().email" (ngModelChange)="edit({ email: $event })" /></label>
          @if (!id) { <label class="k-field">الرصيد / رأس المال الافتتاحي <input class="k-input" inputmode="decimal" data-testid="partner-opening" [ngModel]="draft().opening_balance" (ngModelChange)="edit({ opening_balance: $event })" /></label> }
          <label class="a-inline"><input type="checkbox" [ngModel]="draft().is_active" (ngModelChange)="edit({ is_active: $event })" /> نشط</label>
          <label class="k-field" style="grid-column: 1 / -1">ملاحظات <input class="k-input" [ngModel]="draft().notes" (ngModelChange)="edit({ notes: $event })" /></label>
        </div>
        <div class="a-inline">
          @if (error()) { <span class="a-bad" data-testid="partner-error">{{ error() }}</span> }
          <span class="spacer"></span>
          <button type="button" class="btn btn--primary" data-testid="partner-save" [disabled]="saving()" (click)="save()">حفظ</button>
          <button type="button" class="btn" (click)="back()">رجوع</button>
        </div>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PartnerFormComponent {
  private readonly service = inject(PartnerService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly router = inject(Router);
  protected readonly id = inject(ActivatedRoute).snapshot.paramMap.get('id');
  protected readonly screen = new FallbackScreen<true>(() => this.load());
  protected readonly draft = signal<PartnerDraft>(blank());
  protected readonly ready = signal(!this.id);
  protected readonly error = signal<string | null>(null);
  protected readonly saving = signal(false);
  private readonly decimals = computed(() => this.settings.shopDecimals());

  constructor() {
    if (this.id) void this.load();
  }

  async load(): Promise<void> {
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      const found = (await this.service.getPartners()).find((p) => String(p.id) === this.id);
      this.screen.show({ data: true, fromCache: false, savedAt: null });
      if (!found) return void this.error.set('لم يتم العثور على بيانات الشريك');
      this.draft.set(draftOf(found));
      this.ready.set(true);
    } catch (e) {
      if (!this.screen.failed(e)) this.error.set('لم يتم العثور على بيانات الشريك');
    }
  }

  protected edit(p: Partial<PartnerDraft>): void {
    this.draft.update((d) => ({ ...d, ...p }));
  }

  protected back(): void {
    void this.router.navigateByUrl('/partners');
  }

  async save(): Promise<void> {
    if (this.saving()) return;
    const d = this.draft();
    const invalid = partnerFormError(d);
    if (invalid) return void this.error.set(invalid);
    this.saving.set(true);
    this.error.set(null);
    try {
      const body = partnerBody(d, !this.id, this.decimals());
      if (this.id) await this.service.updatePartner(this.id, body);
      else await this.service.createPartner(body);
      this.notices.success(`${this.id ? 'تم حفظ تعديلات الشريك' : 'تم إضافة الشريك'} "${d.name.trim()}" بنجاح`);
      this.back();
    } catch {
      this.error.set(this.id ? 'فشل حفظ التعديلات' : 'فشل إضافة الشريك');
    } finally {
      this.saving.set(false);
    }
  }
}

function draftOf(p: Partner): PartnerDraft {
  return { name: p.name, phone: p.phone ?? '', email: p.email ?? '', notes: p.notes ?? '', profit_percentage: String(p.profit_percentage ?? ''), opening_balance: '', is_active: p.is_active !== false };
}
