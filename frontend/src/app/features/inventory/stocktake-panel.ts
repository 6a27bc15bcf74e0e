import { ChangeDetectionStrategy, Component, DestroyRef, computed, effect, inject, input, output, signal, untracked } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { errorBody } from '../../core/session/http-errors';
import { serverMessage } from '../../domain/parties/party-store';
import { Activity, COMMIT_REFUSED, CountImport, Presence, Sheet, SheetLine, StocktakeService } from './stocktake.service';
import { StocktakeImportDialog } from './stocktake-import-dialog';
import { KitDialogService } from '../../shared';
import { CountOp, checkLocation, foldLine, toBaseUnits, unitLadder } from '../../domain/inventory/stocktake-ops';
import { Assignment, assignmentOf, isAssigned, withShare } from './stocktake-team';
import { doubleCounted, groupedRows, sheetProgress } from './stocktake-groups';
import { ProductCategory, ProductService } from '../../domain/products/product.service';

type Row = Record<string, unknown>;
const PULSE_MS = 8000;
const OP_TEXT: Record<string, string> = { add: 'أضاف', set: 'عيّن', override: 'استبدل عدّ الفريق', note: 'ملاحظة', clear: 'مسح عدّه' };

/** The counting panel of one session: the sheet with this device's pending ops folded in, counting per unit, scanning, the pulse, commit. */
@Component({
  selector: 'app-stocktake-panel',
  template: `
    <div class="p-card" data-testid="stocktake-panel">
      <div class="p-row">
        <strong data-testid="stocktake-title">{{ session()['name'] }}</strong>
        <span class="p-tag">{{ session()['mode'] === 'full' ? 'جرد شامل' : 'جرد جزئي' }}</span>
        <span class="p-note" data-testid="stocktake-progress">المعدود {{ progress().counted }} من {{ progress().total }}</span>
        @if (pendingCount()) { <span class="p-pending" data-testid="stocktake-pending">{{ pendingCount() }} عملية معلّقة</span> }
        <span class="spacer"></span>
        @if (can('inventory.stocktake_commit') && draft()) { <button type="button" class="btn btn--primary" data-testid="stocktake-commit" (click)="commit()">اعتماد الجرد</button> }
        @if (draft() && online()) { <button type="button" class="btn" data-testid="stocktake-import-open" (click)="importFile()">استيراد عدّ</button> }
        <button type="button" class="btn" (click)="closed.emit()">رجوع</button>
      </div>
      @if (readOnly()) { <p class="k-alert k-alert--warning" data-testid="stocktake-readonly">{{ readOnly() }}</p> }
      @if (presence().length) {
        <div class="p-row" data-testid="stocktake-presence">
          <span class="p-note">يعدّ الآن:</span>
          @for (p of presence(); track p.user) {
            <span class="p-tag" data-testid="presence-user">{{ presenceText(p) }}</span>
          }
        </div>
      }
      @if (activity().length) {
        <details class="st-feed" data-testid="stocktake-activity">
          <summary>آخر عمليات العدّ ({{ activity().length }})</summary>
          <ul>
            @for (a of activity(); track a.id) {
              <li data-testid="activity-row">{{ a.user_name }}: {{ opText(a.op) }} «{{ a.product_name }}»@if (a.value !== null) { {{ a.value }} }@if (a.location) { — {{ a.location }} }</li>
            }
          </ul>
        </details>
      }
      <div class="p-row">
        <input class="k-input" placeholder="الموقع (رف، ممر…)" data-testid="stocktake-location" [value]="location()" (change)="setLocation($any($event.target).value)" />
        <input class="k-input" placeholder="امسح الباركود" dir="ltr" data-testid="stocktake-scan" (keydown.enter)="scan($any($event.target))" />
        <input class="k-input p-search" type="search" placeholder="بحث في الورقة" data-testid="stocktake-search" [value]="q()" (input)="q.set($any($event.target).value)" />
 @if (mine()) { <label class="p-row"><input type="checkbox" data-testid="stocktake-mine-only" [checked]="mineOnly()" (change)="mineOnly.set(!mineOnly())" /> المسند إليّ</label> }
        <label class="p-row"><input type="checkbox" data-testid="stocktake-recount-only" [checked]="recountOnly()" (change)="recountOnly.set(!recountOnly())" /> طلبات إعادة العدّ ({{ recountCount() }})</label>
      </div>
      @if (manages() && draft()) {
        <div class="p-row" data-testid="stocktake-team">
          <span class="p-note">توزيع العمل:</span>
          <select class="k-input" data-testid="team-member" (change)="member.set($any($event.target).value)">
            <option value="" [selected]="!member()">عضو الفريق</option>
            @for (c of candidates(); track c.id) { <option [value]="c.id" [selected]="str(c.id) === member()">{{ c.name }}</option> }
          </select>
          <select class="k-input" data-testid="team-category" (change)="category.set($any($event.target).value)">
            <option value="" [selected]="!category()">القسم</option>
            @for (c of categories(); track c.id) { <option [value]="c.id" [selected]="str(c.id) === category()">{{ c.name }}</option> }
          </select>
          <button type="button" class="btn btn--small" data-testid="team-assign-category" [disabled]="!member() || !category()" (click)="assign({ category: category() })">إسناد القسم</button>
          @if (selected(); as line) { <button type="button" class="btn btn--small" data-testid="team-assign-product" [disabled]="!member()" (click)="assign({ product: line.product })">إسناد الصنف المحدد</button> }
          @for (a of assignments(); track a.user) {
            <span class="p-tag" data-testid="team-assignment">{{ a.user_name || a.user }}: {{ shareText(a) }}
              <button type="button" class="st-x" aria-label="إلغاء الإسناد" data-testid="team-unassign" (click)="unassign(a)">×</button></span>
          }
        </div>
      }
      @if (error()) { <p class="p-error" role="alert" data-testid="stocktake-error">{{ error() }}</p> }
      @for (name of countedTwice(); track name) {
        <p class="k-alert k-alert--warning" role="alert" data-testid="stocktake-group-warning">«{{ name }}» معدودة بإجماليها وبمتغيّراتها معاً: تُعدّ المجموعة بإجماليها أو بكل متغيّر، لا بالاثنين.</p>
      }
      @if (selected(); as line) {
        <div class="p-card st-entry" data-testid="stocktake-entry">
          <strong>{{ line.product_name }}</strong>
          @if (line.is_group) { <span class="p-note" data-testid="group-entry-note">إجمالي المجموعة كلها؛ اترك متغيّراتها بلا عدّ.</span> }
          @else if (groupOf(line); as g) { <span class="p-note" data-testid="member-entry-note">متغيّر من «{{ g }}»؛ اترك إجمالي المجموعة بلا عدّ.</span> }
          @for (u of ladder(); track u.unit_name; let i = $index) {
            <label class="p-row">{{ u.unit_name }} <input class="k-input st-num" inputmode="decimal" [attr.data-testid]="'count-unit-' + u.factor" [value]="entries()[i] ?? ''" (input)="setEntry(i, $any($event.target).value)" /></label>
          }
          <span class="p-note" data-testid="count-base">= {{ entered() }} {{ line.unit }}</span>
          <button type="button" class="btn btn--primary btn--small" data-testid="count-add" [disabled]="!draft()" (click)="apply('add')">إضافة</button>
          <button type="button" class="btn btn--small" data-testid="count-set" [disabled]="!draft()" (click)="apply('set')">تعيين عدّي</button>
          <button type="button" class="btn btn--small" data-testid="count-clear" [disabled]="!draft()" (click)="apply('clear')">مسح عدّي</button>
          <input class="k-input" placeholder="سبب الفرق" data-testid="count-note" [value]="noteText()" (input)="noteText.set($any($event.target).value)" />
          <button type="button" class="btn btn--small" data-testid="count-note-save" [disabled]="!draft()" (click)="apply('note')">ملاحظة</button>
          @if (manages() && draft()) {
            @if (line.recount_requested) { <button type="button" class="btn btn--small" data-testid="recount-cancel" (click)="recount(line, true)">سحب طلب إعادة العدّ</button> }
            @else { <button type="button" class="btn btn--small" data-testid="recount-ask" (click)="recount(line, false)">طلب إعادة العدّ</button> }
          }
        </div>
      }
      <table class="kit-plain-table" data-testid="stocktake-sheet">
        <thead><tr><th>الصنف</th><th class="num">النظام</th><th class="num">المعدود</th><th class="num">عدّي هنا</th><th>ملاحظة</th></tr></thead>
        <tbody>
          @for (l of shown(); track l.line.product) {
            <tr data-testid="sheet-row" [class.st-sel]="selectedId() === l.line.product" [class.st-group]="l.line.is_group" [class.st-member]="!!groupOf(l.line)" (click)="select(l.line)">
              <td data-testid="sheet-name">{{ l.line.product_name }} @if (l.line.is_group) { <span class="p-tag" data-testid="sheet-group">مجموعة</span> } @if (l.line.recount_requested) { <span class="p-pending" data-testid="sheet-recount" [title]="l.line.recount_note ?? ''">إعادة عدّ{{ l.line.recount_note ? ': ' + l.line.recount_note : '' }}</span> }</td>
              <td class="num">{{ l.line.current_quantity ?? '—' }}</td>
              <td class="num" data-testid="sheet-counted">{{ l.state.counted ?? '—' }}</td>
              <td class="num" data-testid="sheet-mine">{{ l.state.mine }}</td>
              <td>{{ l.state.note }}</td>
            </tr>
          }
        </tbody>
      </table>
    </div>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  styles: `.st-feed { margin: 4px 0 8px; } .st-feed ul { margin: 4px 0 0; padding-inline-start: 18px; color: var(--k-muted); max-height: 160px; overflow: auto; }
    .st-entry { display: flex; flex-wrap: wrap; gap: 8px; align-items: center; } .st-num { max-width: 90px; } .st-sel td { background: var(--k-primary-soft, #e7f5ef); } .st-x { border: 0; background: none; cursor: pointer; }
    .st-group td { font-weight: 600; } .st-member td:first-child { padding-inline-start: 28px; } tr[data-testid='sheet-row'] { cursor: pointer; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class StocktakePanel {
  private readonly stocktakes = inject(StocktakeService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly store = inject(LOCAL_STORE);
  private readonly products = inject(ProductService);
  protected readonly str = (v: unknown) => String(v);
  readonly sessionId = input.required<string | number>();
  readonly closed = output<void>();
  protected readonly sheet = signal<Sheet | null>(null);
  protected readonly session = computed(() => this.sheet()?.session ?? {});
  protected readonly lines = computed(() => this.sheet()?.lines ?? []);
  protected readonly location = signal('');
  protected readonly q = signal('');
  protected readonly error = signal<string | null>(null);
  protected readonly selectedId = signal<string | number | null>(null);
  protected readonly entries = signal<string[]>([]);
  protected readonly noteText = signal('');
  private readonly logRevision = signal(0);
  protected readonly readOnly = signal<string | null>(null);
  protected readonly presence = signal<Presence[]>([]);
  protected readonly activity = signal<Activity[]>([]);
  protected readonly online = this.reach.isOnline;
  private readonly dialogs = inject(KitDialogService);
  protected readonly draft = computed(() => (this.session()['status'] ?? 'draft') === 'draft' && !this.readOnly());

  protected readonly folded = computed(() => {
    this.logRevision();
    const log = this.stocktakes.opLog(this.sessionId());
    const state = log.read();
    const location = this.location();
    const rows = this.lines().map((line) => {
      const mine = line.contributions?.find((c) => c.mine && c.location === location);
      const start = { counted: line.counted_quantity === null ? null : Number(line.counted_quantity), mine: mine ? Number(mine.quantity) : 0, note: line.note ?? '' };
      const ops = state.ops.filter((o) => String(o.product) === String(line.product));
      return { line, state: ops.length ? foldLine(start, ops, state.lastSyncedSeq, location) : start };
    });
    return groupedRows(rows);
  });
  protected readonly recountOnly = signal(false);
  protected readonly assignments = computed(() => (this.session()['assignments'] as Assignment[] | undefined) ?? []);
  protected readonly mine = computed(() => assignmentOf(this.assignments(), this.auth.currentUser()?.id));
  protected readonly mineOnly = signal(false);
  private mineChosen = false;
  protected readonly candidates = signal<{ id: number | string; name: string }[]>([]);
  protected readonly categories = signal<ProductCategory[]>([]);
  protected readonly member = signal('');
  protected readonly category = signal('');
  protected readonly recountCount = computed(() => this.lines().filter((l) => l.recount_requested).length);
  protected readonly manages = computed(() => this.session()['can_manage'] === true || this.can('inventory.stocktake_commit'));
  protected readonly shown = computed(() => {
    const q = this.q().trim();
    let rows = q ? this.folded().filter((r) => r.line.product_name.includes(q) || r.line.barcode === q) : this.folded();
    if (this.recountOnly()) rows = rows.filter((r) => r.line.recount_requested);
    if (this.mineOnly()) rows = rows.filter((r) => isAssigned(r.line, this.mine()));
    return rows.slice(0, 150);
  });
  protected readonly progress = computed(() => sheetProgress(this.folded()));
  protected readonly countedTwice = computed(() => doubleCounted(this.folded()));
  private readonly groupNames = computed(() => new Map(this.lines().filter((l) => l.is_group).map((l) => [String(l.product), l.product_name])));
  protected readonly pendingCount = computed(() => {
    this.logRevision();
    return this.stocktakes.opLog(this.sessionId()).pending().length;
  });
  protected readonly selected = computed(() => this.lines().find((l) => l.product === this.selectedId()) ?? null);
  protected readonly ladder = computed(() => {
    const l = this.selected();
    return l ? unitLadder(l.unit, l.unit_ladder ?? []) : [];
  });
  protected readonly entered = computed(() => toBaseUnits(this.ladder().map((u, i) => ({ factor: u.factor, count: Number(this.entries()[i] ?? 0) }))));

  constructor() {
    effect(() => {
      const id = this.sessionId();
      untracked(() => {
        this.location.set(this.store.get(`stocktake-location:${id}`) ?? '');
        void this.load();
      });
    });
    // With work assigned to me the sheet opens on it, once.
    effect(() => {
      if (this.mine() && !this.mineChosen) {
        this.mineChosen = true;
        untracked(() => this.mineOnly.set(true));
      }
    });
    effect(() => {
      if (!this.manages() || !this.reach.isOnline()) return;
      const id = this.sessionId();
      untracked(() => {
        void this.stocktakes.teamCandidates(id).then((c) => this.candidates.set(Array.isArray(c) ? c : [])).catch(() => undefined);
        void this.products.categories().then((c) => this.categories.set(c)).catch(() => undefined);
      });
    });
    // Back online: the ops counted meanwhile go up, then the sheet is read anew.
    let wasOnline = this.reach.isOnline();
    effect(() => {
      const online = this.reach.isOnline();
      if (online && !wasOnline) untracked(() => void this.sendPending(true));
      wasOnline = online;
    });
    const timer = setInterval(() => {
      if (document.visibilityState === 'visible') void this.beat();
    }, PULSE_MS);
    inject(DestroyRef).onDestroy(() => clearInterval(timer));
  }

  protected can(p: string): boolean {
    this.auth.currentUser();
    return this.auth.can(p);
  }

  private async load(): Promise<void> {
    try {
      const { sheet } = await this.stocktakes.sheet(this.sessionId());
      this.sheet.set(sheet);
      this.stateChanged(sheet.session);
      this.error.set(null);
      void this.sendPending(false).then(() => this.beat());
    } catch (e) {
      this.error.set(e instanceof Error && !('status' in e) ? e.message : serverMessage(e, [], 'تعذّر تحميل ورقة العدّ'));
    }
  }

  private stateChanged(session: Row): void {
    const status = session['status'];
    this.readOnly.set(status === 'committed' ? 'اعتُمد هذا الجرد — الورقة صارت للقراءة فقط.' : status === 'cancelled' ? 'أُلغيت جلسة الجرد هذه.' : null);
  }

  private merge(lines: readonly SheetLine[], cursor?: number): void {
    const sheet = this.sheet();
    if (!sheet || !lines.length) return;
    const byId = new Map(lines.map((l) => [String(l.product), l]));
    const next = { ...sheet, cursor: cursor ?? sheet.cursor, lines: sheet.lines.map((l) => byId.get(String(l.product)) ?? l) };
    this.sheet.set(next);
    this.stocktakes.keepSheet(this.sessionId(), next);
  }

  private async sendPending(announce: boolean): Promise<void> {
    try {
      const { sent, lines } = await this.stocktakes.flush(this.sessionId());
      this.merge(lines);
      this.logRevision.update((n) => n + 1);
      if (sent && announce) this.notices.success(`تم رفع ${sent} عملية عدّ معلّقة بنجاح`);
    } catch (e) {
      this.logRevision.update((n) => n + 1);
      const body = errorBody(e);
      if (body['code'] === 'NOT_DRAFT') this.readOnly.set(String(body['detail']));
      else if ((e as { status?: number }).status) this.error.set(serverMessage(e, ['location', 'value', 'product'], 'تعذّر حفظ العدّ'));
    }
  }

  private async beat(): Promise<void> {
    if (!this.sheet() || !this.reach.isOnline()) return;
    if (this.stocktakes.opLog(this.sessionId()).pending().length) await this.sendPending(true);
    const sheet = this.sheet()!;
    try {
      const reply = await this.stocktakes.pulse(this.sessionId(), sheet.cursor ?? 0, this.selectedId(), this.location());
      this.merge(reply.lines, reply.cursor);
      if (this.sheet()) this.sheet.set({ ...this.sheet()!, session: reply.session, cursor: reply.cursor });
      this.presence.set(reply.presence ?? []);
      this.activity.set(reply.activity ?? []);
      this.stateChanged(reply.session);
    } catch {
      // The next beat tries again.
    }
  }

  /** The name of the group a variant row belongs to, or null. */
  protected groupOf(line: SheetLine): string | null {
    return line.group === null || line.group === undefined ? null : (this.groupNames().get(String(line.group)) ?? null);
  }

  protected presenceText(p: Presence): string {
    return `${p.user_name}${p.location ? ` — ${p.location}` : ''}${p.product_name ? `: ${p.product_name}` : ''}`;
  }

  protected opText(op: string): string {
    return OP_TEXT[op] ?? op;
  }

  protected async importFile(): Promise<void> {
    const done = await this.dialogs.open<CountImport>(StocktakeImportDialog, { sessionId: this.sessionId(), location: this.location() });
    if (!done) return;
    this.merge(done.lines, done.cursor);
    this.notices.success(`استُورد عدّ ${done.matched} صنف`);
    void this.beat();
  }

  protected setLocation(text: string): void {
    const problem = checkLocation(text.trim());
    this.error.set(problem);
    if (problem) return;
    this.location.set(text.trim());
    this.store.set(`stocktake-location:${this.sessionId()}`, text.trim());
  }

  protected shareText(a: Assignment): string {
    const names = a.categories.map((c) => this.categories().find((x) => String(x.id) === String(c))?.name ?? String(c));
    const products = a.products.map((p) => this.lines().find((l) => String(l.product) === String(p))?.product_name ?? String(p));
    return [...names, ...products].join('، ');
  }

  /** Gives the chosen member one more category or product. */
  protected async assign(share: { category?: string; product?: number | string }): Promise<void> {
    const user = this.member();
    if (!user) return;
    const current = assignmentOf(this.assignments(), user);
    const next = withShare(current, user, share.category ? { category: Number(share.category) || share.category } : { product: share.product });
    await this.saveAssignment(user, next.categories, next.products, 'أُسند العمل');
  }

  protected async unassign(a: Assignment): Promise<void> {
    await this.saveAssignment(a.user, [], [], 'أُلغي الإسناد');
  }

  private async saveAssignment(user: number | string, categories: (number | string)[], products: (number | string)[], done: string): Promise<void> {
    try {
      const session = await this.stocktakes.assign(this.sessionId(), user, categories, products);
      if (this.sheet()) this.sheet.set({ ...this.sheet()!, session });
      this.notices.success(done);
    } catch (e) {
      this.notices.error(serverMessage(e, ['user'], 'تعذّر توزيع العمل'));
    }
  }

  /** A manager asks for the line to be counted again with a note, or withdraws the request. */
  protected async recount(line: SheetLine, cancel: boolean): Promise<void> {
    if (!this.reach.isOnline()) return void this.notices.error('طلب إعادة العدّ يحتاج اتصالاً بالخادم.');
    let note = '';
    if (!cancel) {
      const answer = await this.confirm.ask({ title: `إعادة عدّ «${line.product_name}»`, message: 'ملاحظة للعدّاد (اختيارية):', inputPlaceholder: 'مثلاً: راجع الرف الخلفي', confirmLabel: 'طلب إعادة العدّ' });
      if (answer.choice !== 'confirm') return;
      note = answer.input.trim();
    }
    try {
      const reply = await this.stocktakes.recount(this.sessionId(), line.product, note, cancel);
      this.merge([reply.line]);
      this.notices.success(cancel ? 'سُحب طلب إعادة العدّ' : `طُلبت إعادة عدّ «${line.product_name}»`);
    } catch (e) {
      this.notices.error(serverMessage(e, ['product'], 'تعذّر طلب إعادة العدّ'));
    }
  }

  protected select(line: SheetLine): void {
    this.selectedId.set(line.product);
    this.entries.set([]);
    this.noteText.set(line.note ?? '');
  }

  protected setEntry(i: number, value: string): void {
    this.entries.update((e) => {
      const next = [...e];
      next[i] = value;
      return next;
    });
  }

  protected async apply(op: CountOp): Promise<void> {
    const line = this.selected();
    if (!line || !this.draft()) return;
    const value = this.entered();
    if ((op === 'add' || op === 'set') && this.entries().some((t) => t !== '' && !Number.isFinite(Number(t)))) {
      this.error.set('كمية العدّ غير صالحة');
      return;
    }
    this.error.set(null);
    await this.record({ op, product: line.product, location: this.location(), value, note: op === 'note' ? this.noteText() : undefined });
    this.entries.set([]);
  }

  private async record(op: { op: CountOp; product: string | number; location: string; value: number; note?: string }): Promise<void> {
    try {
      const { lines } = await this.stocktakes.count(this.sessionId(), op);
      this.merge(lines);
    } catch (e) {
      if ((e as { status?: number }).status) this.error.set(serverMessage(e, ['location', 'value', 'product'], 'تعذّر حفظ العدّ'));
    } finally {
      this.logRevision.update((n) => n + 1);
    }
  }

  /** A scan adds one base unit; a code of 4 or more digits not on the sheet is asked of the server. */
  protected async scan(input: HTMLInputElement): Promise<void> {
    const code = input.value.trim();
    input.value = '';
    if (!code || !this.draft()) return;
    const line = this.lines().find((l) => l.barcode === code);
    if (line) {
      this.selectedId.set(line.product);
      return this.record({ op: 'add', product: line.product, location: this.location(), value: 1 });
    }
    if (/^[0-9]{4,}$/.test(code) && this.reach.isOnline()) {
      try {
        const found = await this.stocktakes.scan(this.sessionId(), code);
        this.merge([found.line]);
        this.selectedId.set(found.line.product);
        return this.record({ op: 'add', product: found.line.product, location: this.location(), value: found.unit?.factor ?? 1 });
      } catch {
        // Unknown below.
      }
    }
    this.error.set(`باركود غير معروف: ${code}`);
  }

  protected async commit(): Promise<void> {
    try {
      await this.sendPending(false);
      const preview = await this.stocktakes.preview(this.sessionId());
      const rows = [
        ...preview.differences.map((d) => ({ label: String(d['product_name']), value: `${d['current_quantity']} ← ${d['counted_quantity']} (${d['difference']})` })),
        ...preview.zeroed.map((d) => ({ label: String(d['product_name']), value: `يُصفَّر (${d['current_quantity']})` })),
      ];
      const answer = await this.confirm.ask({ title: 'اعتماد الجرد', message: 'تُقيَّد الفروقات حركاتٍ في الدفتر ولا تُحذف؛ تُصحَّح بجرد جديد فقط.', rows: rows.slice(0, 30), confirmLabel: 'اعتماد', type: 'warning' });
      if (answer.choice !== 'confirm') return;
      const reply = await this.stocktakes.commit(this.sessionId());
      this.notices.success(`اعتُمد الجرد — ${reply['posted']} حركة مقيَّدة`);
      this.stateChanged(reply);
      await this.load();
    } catch (e) {
      this.notices.error((e as { status?: number }).status === 403 ? COMMIT_REFUSED : serverMessage(e, [], 'فشل اعتماد الجرد'));
    }
  }
}
