import { ChangeDetectionStrategy, Component, ElementRef, inject, input, signal, viewChild } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { refusalText } from '../accounting/accounting-errors';
import { Warehouse } from '../../domain/inventory/warehouse.service';
import { AuditSession, ScanGate } from './asset-rules';
import { AssetService } from './asset.service';

/** Asset audits: a new session loads the expected assets, each scan is checked by the server, closing marks the rest missing. */
@Component({
  selector: 'app-asset-audits',
  imports: [FormsModule],
  template: `
    @if (manage() && !session()) {
      <div class="p-card a-row2" data-testid="audit-form">
        <strong style="grid-column: 1 / -1">إنشاء جلسة جرد أصول جديدة</strong>
        <label class="k-field">العنوان <input class="k-input" data-testid="audit-title" [ngModel]="title()" (ngModelChange)="title.set($event)" /></label>
        <label class="k-field">الفرع
          <select class="k-input" [ngModel]="branch()" (ngModelChange)="branch.set($event)">
            <option value="">-- جميع الفروع والمواقع --</option>
            @for (w of warehouses(); track w.id) { <option [value]="'' + w.id">{{ w.name }}</option> }
          </select>
        </label>
        <label class="k-field">القسم <input class="k-input" [ngModel]="department()" (ngModelChange)="department.set($event)" /></label>
        <div class="a-inline">
          @if (error()) { <span class="a-bad" data-testid="audit-error">{{ error() }}</span> }
          <button type="button" class="btn btn--primary" data-testid="audit-create" [disabled]="busy()" (click)="create()">بدء الجرد</button>
        </div>
      </div>
    }
    @if (session(); as s) {
      <div class="p-card" data-testid="audit-scanner">
        <div class="a-inline"><strong>{{ s.title }}</strong> @if (s.status === 'completed') { <span class="a-state a-state--locked">مقفلة ومكتملة</span> }
          <span class="spacer"></span><button type="button" class="btn btn--small" (click)="session.set(null)">رجوع للجلسات</button></div>
        <div class="p-summary">
          <div class="p-card"><span class="a-muted">المتوقعة</span><strong>{{ s.total_expected }}</strong></div>
          <div class="p-card"><span class="a-muted">مطابقة وموجودة</span><strong data-testid="audit-matched">{{ s.total_matched }}</strong></div>
          <div class="p-card"><span class="a-muted">في غير موقعها</span><strong data-testid="audit-relocated">{{ s.total_relocated }}</strong></div>
          <div class="p-card"><span class="a-muted">مفقودة / معلقة</span><strong data-testid="audit-missing">{{ s.total_missing }}</strong></div>
        </div>
        @if (s.status !== 'completed' && manage()) {
          <div class="a-inline">
            <input #code class="k-input p-search" data-testid="audit-code" placeholder="امسح الباركود أو رمز QR أو رمز الأصل" (keydown.enter)="scan(code.value); code.value = ''" />
            <input class="k-input" data-testid="audit-location" placeholder="الموقع الفعلي (اختياري)" [ngModel]="location()" (ngModelChange)="location.set($event)" />
            <button type="button" class="btn btn--danger" data-testid="audit-complete" [disabled]="busy()" (click)="complete()">إقفال واعتماد الجلسة</button>
          </div>
          @if (message(); as m) { <div [class]="m.ok ? 'a-ok' : 'a-bad'" data-testid="audit-message">{{ m.text }}</div> }
        }
        <table class="kit-plain-table" data-testid="audit-items">
          <thead><tr><th>الرمز</th><th>الأصل</th><th>الموقع</th><th>الحالة</th></tr></thead>
          <tbody>@for (i of s.items; track i.asset_code) { <tr data-testid="audit-item" [attr.data-status]="i.status"><td>{{ i.asset_code }}</td><td>{{ i.asset_name }}</td><td>{{ i.current_location }}</td><td>{{ i.status_display ?? i.status }}</td></tr> }</tbody>
        </table>
      </div>
    } @else {
      <div class="p-card">
        <table class="kit-plain-table" data-testid="audits-table">
          <thead><tr><th>الجلسة</th><th>الحالة</th><th>المتوقعة</th><th>المطابقة</th><th>المفقودة</th><th></th></tr></thead>
          <tbody>
            @for (a of sessions(); track a.id) {
              <tr><td>{{ a.title }}</td><td>{{ a.status === 'completed' ? 'مقفلة ومكتملة' : 'مفتوحة' }}</td><td>{{ a.total_expected }}</td><td>{{ a.total_matched }}</td><td>{{ a.total_missing }}</td>
                <td><button type="button" class="btn btn--small" (click)="open(a)">فتح</button></td></tr>
            } @empty { <tr><td colspan="6" class="a-muted">لا جلسات جرد بعد.</td></tr> }
          </tbody>
        </table>
      </div>
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AssetAuditsPanel {
  private readonly service = inject(AssetService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  readonly warehouses = input<Warehouse[]>([]);
  readonly manage = input(false);
  readonly today = input('');
  protected readonly sessions = signal<AuditSession[]>([]);
  protected readonly session = signal<AuditSession | null>(null);
  protected readonly title = signal('');
  protected readonly branch = signal('');
  protected readonly department = signal('');
  protected readonly location = signal('');
  protected readonly error = signal<string | null>(null);
  protected readonly message = signal<{ ok: boolean; text: string } | null>(null);
  protected readonly busy = signal(false);
  private readonly codeInput = viewChild<ElementRef<HTMLInputElement>>('code');
  private readonly gate = new ScanGate();

  constructor() {
    queueMicrotask(() => this.title.set(`جرد الأصول - ${this.today()}`));
    void this.load();
  }

  async load(): Promise<void> {
    try {
      this.sessions.set(await this.service.getAuditSessions());
    } catch (e) {
      console.warn('audit sessions read failed', e);
    }
  }

  protected async open(a: AuditSession): Promise<void> {
    try {
      this.session.set(await this.service.getAuditSession(a.id));
      this.focus();
    } catch {
      this.notices.error('تعذر فتح جلسة الجرد.');
    }
  }

  private focus(): void {
    setTimeout(() => this.codeInput()?.nativeElement.focus());
  }

  async create(): Promise<void> {
    if (this.busy()) return;
    if (!this.title().trim()) return void this.error.set('يجب إدخال عنوان جلسة الجرد');
    this.busy.set(true);
    this.error.set(null);
    try {
      const body: Record<string, unknown> = { title: this.title().trim() };
      if (this.branch()) body['warehouse'] = this.branch();
      if (this.department().trim()) body['department'] = this.department().trim();
      this.session.set(await this.service.createAuditSession(body));
      this.notices.success('تم إنشاء جلسة الجرد وتحميل الأصول المتوقعة بنجاح');
      this.focus();
      void this.load();
    } catch (e) {
      this.error.set(refusalText(e, ['title', 'detail', 'error'], 'فشل إنشاء جلسة الجرد.'));
    } finally {
      this.busy.set(false);
    }
  }

  /** One scan; the same code while its scan is on its way is dropped. */
  async scan(code: string): Promise<void> {
    const s = this.session();
    if (!s || !this.gate.take(code)) return;
    try {
      const reply = await this.service.scanAuditAsset(s.id, code.trim(), this.location().trim());
      this.message.set({ ok: true, text: reply.message ?? 'تم المسح' });
      this.session.set(await this.service.getAuditSession(s.id));
    } catch (e) {
      this.message.set({ ok: false, text: refusalText(e, ['error', 'detail'], 'رمز الأصل غير معروف أو غير مطابق') });
    } finally {
      this.gate.done(code);
    }
  }

  async complete(): Promise<void> {
    const s = this.session();
    if (!s || this.busy()) return;
    const answer = await this.confirm.ask({ title: 'إقفال واعتماد جلسة الجرد', message: 'هل أنت متأكد من إقفال الجلسة؟ سيتم تحويل جميع الأصول المتبقية المعلقة إلى حالة (مفقودة).', type: 'warning', confirmLabel: 'إقفال' });
    if (answer.choice !== 'confirm') return;
    this.busy.set(true);
    try {
      this.session.set(await this.service.completeAuditSession(s.id));
      this.notices.success('تم إقفال واعتماد جلسة الجرد وتحديث التقارير بنجاح');
      void this.load();
    } catch {
      this.notices.error('فشل إقفال الجلسة.');
    } finally {
      this.busy.set(false);
    }
  }
}
