import { MoneyFixedPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { formatAmount } from '../../core/regional/amount-format';
import { formatDate, todayIn } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { EntityLinkComponent } from '../../printing/preview/entity-link.component';
import { KitDialogService, NoLocalCopyNotice } from '../../shared';
import { refusalText } from '../../domain/banking/banking-data';
import { ChatLauncherService } from '../../domain/chat/chat-launcher.service';
import { BankLogo } from '../funds/bank-logo';
import { ChequeActionJob, ChequeService } from './cheque.service';
import { ChequeFormDialog } from './cheque-form';
import {
  Cheque, ChequeAction, ChequeForm, ChequeType, STATUS_LABELS, blankForm, changedFields, chequeActions, chequeShareCard, chequeTotals, isNearDue, labelOf, matchesSearch, newChequeBody, statusOf,
} from './cheque-rules';

const ACTION_LABELS: Record<ChequeAction, string> = { collect: 'تحصيل', endorse: 'تظهير لمورّد', bounce: 'ارتداد', pay: 'تأكيد الصرف', cancel: 'إلغاء' };

/** Incoming and outgoing cheques through their life; works offline over the device's copy and the outbox. */
@Component({
  selector: 'app-cheques',
  imports: [MoneyFixedPipe, EntityLinkComponent, BankLogo, NoLocalCopyNotice],
  template: `
    <section class="p-screen" data-testid="cheques">
      <header class="p-head"><div class="p-head__text"><h1>إدارة الشيكات وأوراق القبض والدفع</h1><p>الشيكات الواردة والصادرة من الاستلام حتى التحصيل أو الارتداد</p></div>
        @if (can('cheques.manage')) { <button type="button" class="btn btn--primary" data-testid="cheque-new" (click)="create()">شيك جديد</button> }</header>
      @if (local() && !noCopy.shown()) { <p class="p-card p-note" data-testid="cheques-local">تُعرض نسخة الجهاز — تُرسَل التغييرات عند عودة الاتصال.</p> }
      <app-no-local-copy #noCopy [tables]="['cheques']" (retry)="load()" />
      <nav class="p-tabs" role="tablist">
        <button type="button" role="tab" data-testid="cheques-incoming" [attr.aria-selected]="type() === 'incoming'" (click)="type.set('incoming')">الشيكات الواردة (أوراق قبض) ({{ count('incoming') }})</button>
        <button type="button" role="tab" data-testid="cheques-outgoing" [attr.aria-selected]="type() === 'outgoing'" (click)="type.set('outgoing')">الشيكات الصادرة (أوراق دفع) ({{ count('outgoing') }})</button>
      </nav>
      <div class="p-row p-filters">
        <select class="k-input" aria-label="الحالة" data-testid="cheques-status" (change)="status.set($any($event.target).value)">
          <option value="">كل الحالات</option>
          @for (s of statusList; track s[0]) { <option [value]="s[0]">{{ s[1] }}</option> }
        </select>
        <input class="k-input p-grow" type="search" data-testid="cheques-search" placeholder="ابحث برقم الشيك، البنك، الساحب أو المستفيد" (input)="search.set($any($event.target).value)" />
      </div>
      <div class="p-summary" data-testid="cheques-totals">
        <div class="p-card"><span>الإجمالي</span><strong data-testid="cheques-total-all">{{ totals().all | moneyFixed: 2 }}</strong></div>
        <div class="p-card"><span>بانتظار التحصيل</span><strong data-testid="cheques-total-awaiting">{{ totals().awaiting | moneyFixed: 2 }}</strong></div>
        <div class="p-card"><span>محصّلة</span><strong>{{ totals().cleared | moneyFixed: 2 }}</strong></div>
        <div class="p-card"><span>مرتدة</span><strong>{{ totals().bounced | moneyFixed: 2 }}</strong></div>
      </div>
      @if (error()) { <p class="p-error" role="alert">{{ error() }}</p> }
      <table class="kit-plain-table" data-testid="cheques-table">
        <thead><tr><th>رقم الشيك</th><th>البنك</th><th>المبلغ</th><th>الاستحقاق</th><th>الساحب</th><th>المستفيد</th><th>الطرف</th><th>الحالة</th><th></th></tr></thead>
        <tbody>
          @for (c of shown(); track c['id']) {
            <tr [attr.data-testid]="'cheque-' + c['cheque_number']">
              <td>{{ c['cheque_number'] }}</td><td><span class="b-links"><app-bank-logo [name]="str(c['bank_name'])" [size]="22" />{{ c['bank_name'] }}</span></td><td class="num">{{ c['amount'] | moneyFixed: 2 }}</td>
              <td>{{ day(c['due_date']) }} @if (near(c)) { <span class="p-badge p-badge--warning" data-testid="cheque-near-due">قريب الاستحقاق</span> }</td>
              <td>{{ c['drawer_name'] }}</td><td>{{ c['beneficiary_name'] }}</td>
              <td><span class="b-links">@if (c['client_id'] || c['client']) { <app-entity-link kind="client" [id]="$any(c['client_id'] ?? c['client'])" [label]="$any(c['client_name'])" /> }
                @if (c['supplier_id'] || c['supplier']) { <app-entity-link kind="supplier" [id]="$any(c['supplier_id'] ?? c['supplier'])" [label]="$any(c['supplier_name'])" /> }
                @if (c['fund']) { <app-entity-link kind="fund" [id]="$any(c['fund'])" [label]="$any(c['fund_name'])" /> }</span></td>
              <td [attr.data-testid]="'cheque-status-' + c['cheque_number']">{{ label(c) }} @if (c['is_pending_sync']) { <span class="p-badge" data-testid="cheque-pending">بانتظار المزامنة</span> }</td>
              <td><div class="p-actions">
                @for (a of actions(c); track a) {
                  <button type="button" class="btn btn--small" [attr.data-testid]="'cheque-' + a + '-' + c['cheque_number']" [disabled]="busy().has(str(c['id']))" (click)="act(c, a)">{{ actionLabel[a] }}</button>
                }
                @if (can('cheques.manage') && statusOf(c['status']) !== 'cancelled') { <button type="button" class="btn btn--small" [attr.data-testid]="'cheque-edit-' + c['cheque_number']" (click)="edit(c)">تعديل</button> }
                @if (chat.canAccessInternalChat() && shareCard(c); as card) {
                  <button type="button" class="btn btn--small" [attr.data-testid]="'cheque-share-' + c['cheque_number']" (click)="chat.openShareModal(card)">مشاركة</button>
                  <button type="button" class="btn btn--small" [attr.data-testid]="'cheque-discuss-' + c['cheque_number']" (click)="chat.openEntityThread('cheque', card.entityId, { title: card.title })">مناقشة</button>
                }
                @if (can('cheques.manage') && online() && !c['is_pending_sync']) { <button type="button" class="btn btn--small btn--danger" [attr.data-testid]="'cheque-delete-' + c['cheque_number']" [disabled]="busy().has(str(c['id']))" (click)="remove(c)">حذف</button> }
              </div></td>
            </tr>
          } @empty { @if (!noCopy.shown()) { <tr><td colspan="9" class="p-note">لا شيكات بهذه الشروط.</td></tr> } }
        </tbody>
      </table>
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/records.css', './cheques.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ChequesComponent {
  private readonly service = inject(ChequeService);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly dialogs = inject(KitDialogService);
  private readonly confirmer = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  protected readonly chat = inject(ChatLauncherService);
  protected readonly online = inject(ReachabilityService).isOnline;
  protected readonly statusList = Object.entries(STATUS_LABELS);
  protected readonly actionLabel = ACTION_LABELS;
  protected readonly rows = signal<Cheque[]>([]);
  protected readonly local = signal(false);
  protected readonly type = signal<ChequeType>('incoming');
  protected readonly status = signal('');
  protected readonly search = signal('');
  protected readonly busy = signal<ReadonlySet<string>>(new Set());
  protected readonly error = signal<string | null>(null);
  protected readonly shown = computed(() => this.rows().filter((c) => (c['type'] ?? 'incoming') === this.type() && (!this.status() || statusOf(c['status']) === this.status()) && matchesSearch(c, this.search())));
  protected readonly totals = computed(() => chequeTotals(this.shown()));
  protected readonly label = labelOf;
  protected readonly statusOf = statusOf;
  protected readonly str = (v: unknown) => String(v);

  constructor() {
    void this.load();
  }

  private zone(): string {
    return this.settings.regionalSettings().timezone || 'UTC';
  }

  private shop(): string {
    return String(this.settings.settings().name ?? '') || 'المتجر';
  }

  protected can(code: string): boolean {
    this.auth.currentUser();
    return this.auth.can(code);
  }

  protected actions(c: Cheque): ChequeAction[] {
    return chequeActions(c, (code) => this.can(code));
  }

  protected count(t: ChequeType): number {
    return this.rows().filter((c) => (c['type'] ?? 'incoming') === t).length;
  }

  /** Near due counts from the shop's today, not the device's UTC date. */
  protected near(c: Cheque): boolean {
    const s = statusOf(c['status']);
    return (s === 'received' || s === 'under_collection') && isNearDue(c['due_date'], todayIn(this.zone()));
  }

  async load(): Promise<void> {
    try {
      const r = await this.service.list();
      this.rows.set(r.rows);
      this.local.set(r.local);
      this.error.set(null);
    } catch (e) {
      this.error.set(refusalText(e, 'تعذّر تحميل الشيكات.'));
    }
  }

  protected day(v: unknown): string {
    return v ? formatDate(v, this.settings.regionalSettings()) : '—';
  }

  async create(): Promise<void> {
    const form = await this.dialogs.open<ChequeForm>(ChequeFormDialog, { form: blankForm(this.type(), this.shop(), todayIn(this.zone())), shop: this.shop() });
    if (!form) return;
    const body = newChequeBody(form, this.service.newId(), new Date().toISOString());
    try {
      const r = await this.service.create(body);
      this.notices.success(r['is_offline'] ? `تم حفظ الشيك رقم ${String(body['cheque_number'])} محلياً بانتظار المزامنة` : `تم تسجيل الشيك رقم ${String(body['cheque_number'])} بنجاح`);
      this.type.set(form.type);
    } catch (e) {
      this.notices.error(refusalText(e, 'تعذّر تسجيل الشيك'));
    }
    void this.load();
  }

  protected shareCard(c: Cheque) {
    return chequeShareCard(c, (v) => formatAmount(v, this.settings.regionalSettings(), { decimals: 2 }));
  }

  /** Deleting a cheque goes to the server at once; the list is read again either way. */
  async remove(c: Cheque): Promise<void> {
    const id = String(c['id']);
    const number = String(c['cheque_number'] ?? '');
    if (this.busy().has(id)) return;
    if (!(await this.confirmer.askDelete({ title: 'حذف الشيك', message: `سيُحذف الشيك رقم ${number} بقيمة ${formatAmount(c['amount'], this.settings.regionalSettings(), { decimals: 2 })} من السجل.`, deleting: `الشيك ${number}` }))) return;
    this.busy.update((s) => new Set([...s, id]));
    try {
      await this.service.remove(id);
      this.notices.success(`تم حذف الشيك رقم ${number}`);
    } catch (e) {
      this.notices.error(refusalText(e, 'تعذّر حذف الشيك'));
    } finally {
      this.busy.update((s) => new Set([...s].filter((x) => x !== id)));
    }
    void this.load();
  }

  async edit(c: Cheque): Promise<void> {
    const start: ChequeForm = {
      type: (c['type'] as ChequeType) ?? 'incoming', cheque_number: String(c['cheque_number'] ?? ''), bank_name: String(c['bank_name'] ?? ''), amount: String(c['amount'] ?? ''),
      due_date: String(c['due_date'] ?? ''), drawer_name: String(c['drawer_name'] ?? ''), beneficiary_name: String(c['beneficiary_name'] ?? ''), notes: String(c['notes'] ?? ''),
    };
    const form = await this.dialogs.open<ChequeForm>(ChequeFormDialog, { form: start, shop: this.shop(), editing: c });
    if (!form) return;
    const changes = changedFields(c, form);
    if (!Object.keys(changes).length) return;
    const number = String(form.cheque_number).trim();
    try {
      const r = await this.service.edit(String(c['id']), changes, c);
      this.notices.success(r['is_offline'] ? `تم حفظ تعديل الشيك ${number} محلياً بانتظار المزامنة` : `تم تعديل الشيك رقم ${number} بنجاح`);
    } catch (e) {
      this.notices.error(refusalText(e, 'تعذّر تعديل الشيك'));
    }
    void this.load();
  }

  /**
   * One request per click: the cheque's buttons are held until its answer;
   * a refusal reloads the list, so the row shows the status the server kept.
   */
  async act(c: Cheque, a: ChequeAction): Promise<void> {
    const id = String(c['id']);
    if (this.busy().has(id)) return;
    const number = String(c['cheque_number'] ?? '');
    if (a === 'bounce') {
      const ok = await this.confirmer.ask({ title: 'تسجيل ارتداد الشيك', message: `هل تريد تسجيل ارتداد الشيك رقم ${number} بقيمة ${formatAmount(c['amount'], this.settings.regionalSettings(), { decimals: 2 })}؟`, confirmLabel: 'تسجيل الارتداد' });
      if (ok.choice !== 'confirm') return;
    }
    if (a === 'cancel') {
      const ok = await this.confirmer.ask({ title: 'إلغاء الشيك', message: `هل أنت متأكد من إلغاء الشيك رقم ${number}؟`, confirmLabel: 'إلغاء الشيك' });
      if (ok.choice !== 'confirm') return;
    }
    this.busy.update((s) => new Set([...s, id]));
    const texts = TEXTS[a](number);
    try {
      const r = a === 'cancel'
        ? await this.service.edit(id, { status: 'cancelled', status_label: '❌ ملغي' }, c)
        : await this.service.act(id, JOB_OF[a], c);
      this.notices.success(r['is_offline'] ? texts.queued : texts.done);
    } catch (e) {
      this.notices.error(refusalText(e, texts.failed));
    } finally {
      this.busy.update((s) => { const n = new Set(s); n.delete(id); return n; });
      void this.load();
    }
  }
}

const JOB_OF: Record<Exclude<ChequeAction, 'cancel'>, ChequeActionJob> = { collect: 'clear', pay: 'clear', bounce: 'bounce', endorse: 'endorse' };
const QUEUED = ' محلياً بانتظار المزامنة';
const TEXTS: Record<ChequeAction, (n: string) => { done: string; queued: string; failed: string }> = {
  collect: (n) => ({ done: `تم تحصيل الشيك ${n} وإيداعه بنجاح`, queued: `تم حفظ تحصيل الشيك ${n}${QUEUED}`, failed: 'تعذّر تحصيل الشيك' }),
  pay: (n) => ({ done: `تم تحصيل الشيك ${n} وإيداعه بنجاح`, queued: `تم حفظ تحصيل الشيك ${n}${QUEUED}`, failed: 'تعذّر تحصيل الشيك' }),
  endorse: (n) => ({ done: `تم تظهير الشيك ${n} لصالح المورّد بنجاح`, queued: `تم حفظ تظهير الشيك ${n}${QUEUED}`, failed: 'تعذّر تظهير الشيك' }),
  bounce: (n) => ({ done: `تم تسجيل ارتداد الشيك ${n}`, queued: `تم تسجيل ارتداد الشيك ${n}${QUEUED}`, failed: 'تعذّر تسجيل الارتداد' }),
  cancel: (n) => ({ done: `تم إلغاء الشيك ${n}`, queued: `تم حفظ إلغاء الشيك ${n}${QUEUED}`, failed: 'تعذّر إلغاء الشيك' }),
};
