import { ChangeDetectionStrategy, Component, ElementRef, computed, effect, inject, signal } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { isDesktop } from '../../core/platform/desktop-mode';
import { loadAliases } from '../../offline/effects/aliases';
import { PendingSyncService } from '../../offline/queue/pending-sync.service';
import { OutboxJob } from '../../offline/store/job-row';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { MirrorSyncService } from '../../offline/sync/mirror/mirror-sync.service';
import { ConflictDiffRow, conflictDiffRows } from './conflict-diff';
import { MirrorCheck, MissingReference, missingReferences, repairReference } from './missing-references';
import { SyncScreenService } from './sync-screen.service';
import { KitCell, KitColumn, KitPopover, KitVirtualTable } from '../../shared';

/** The kit table's header row, above its rows. */
export const TABLE_HEAD_PX = 40;

type Filter = 'all' | 'pending' | 'failed' | 'conflict';
interface Candidate { id: string; label: string }
type Doc = Record<string, unknown>;

/** The local outbox: its jobs with their state, retry, discard, version conflicts and the repair of missing references. */
@Component({
  selector: 'app-sync-local-tab',
  imports: [KitVirtualTable, KitCell, KitPopover],
  templateUrl: './local-outbox-tab.html',
  styleUrl: './sync-status.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class LocalOutboxTab {
  readonly pending = inject(PendingSyncService);
  readonly screen = inject(SyncScreenService);
  private readonly confirm = inject(ConfirmService);
  private readonly db = inject(LOCAL_DATABASE);
  private readonly mirror = inject(MirrorSyncService, { optional: true });

  readonly filter = signal<Filter>('all');
  readonly resolving = signal<number | null>(null);
  readonly repairing = signal<string | null>(null);
  readonly missing = signal<Record<number, MissingReference[]>>({});
  readonly chosen = signal<Record<string, string>>({});
  readonly candidates = signal<{ suppliers: Candidate[]; funds: Candidate[] }>({ suppliers: [], funds: [] });
  readonly storageLabel = isDesktop() ? 'SQLite محلي (WAL)' : 'IndexedDB محلي';
  /** The job whose details show below the list (by default the first failed one). */
  readonly selected = signal<number | null>(null);
  /** The repair whose target list is open (its selection key). */
  readonly picker = signal<string | null>(null);
  private readonly anchors = new WeakMap<HTMLElement, ElementRef<HTMLElement>>();

  readonly headHeight = TABLE_HEAD_PX;
  readonly rowHeight = 48;
  readonly diffRowHeight = 36;
  readonly columns: readonly KitColumn<OutboxJob>[] = [
    { key: 'icon', header: '', width: '2rem', align: 'center' },
    { key: 'type', header: 'العملية', width: 'minmax(8rem, 11rem)', text: (j) => this.pending.getTypeLabel(j.type) },
    { key: 'status', header: 'الحالة', width: 'minmax(9rem, 13rem)' },
    { key: 'time', header: 'وقت الحفظ', width: 'minmax(9rem, 11rem)', text: (j) => this.screen.time(j.created_at) },
    { key: 'description', header: 'الوصف', width: 'minmax(0, 1fr)', text: (j) => this.pending.describe(j) },
    { key: 'actions', header: '', width: 'minmax(9rem, auto)', align: 'end' },
  ];
  readonly diffColumns: readonly KitColumn<ConflictDiffRow>[] = [
    { key: 'field', header: 'الحقل', text: (r) => r.label },
    { key: 'local', header: 'قيمة تعديلك', text: (r) => r.localValue },
    { key: 'server', header: 'نسخة الخادم الحالية', text: (r) => r.serverValue },
  ];
  readonly trackJob = (_: number, job: OutboxJob) => job.id;

  readonly shown = computed(() => {
    const jobs = this.pending.jobs();
    switch (this.filter()) {
      case 'pending': return jobs.filter((j) => j.status === 'pending');
      case 'failed': return jobs.filter((j) => j.status === 'failed');
      case 'conflict': return jobs.filter((j) => j.status === 'failed' && j.failure_kind === 'conflict');
      default: return jobs;
    }
  });

  /** The table's header and up to ten rows; longer lists scroll inside the table. */
  readonly listHeight = computed(() => `${this.headHeight + (Math.min(this.shown().length, 10) + 0.5) * this.rowHeight}px`);
  readonly active = computed(() => {
    const shown = this.shown();
    const id = this.selected();
    return shown.find((j) => j.id === id) ?? shown.find((j) => j.status === 'failed') ?? null;
  });
  readonly activeIndex = computed(() => {
    const job = this.active();
    return job ? this.shown().indexOf(job) : -1;
  });

  constructor() {
    effect(() => {
      const jobs = this.pending.jobs();
      void this.findMissing(jobs);
    });
  }

  diff(job: OutboxJob): ConflictDiffRow[] {
    return conflictDiffRows(job);
  }

  statusText(job: OutboxJob): string {
    if (job.status === 'pending') return 'بانتظار الرفع';
    if (job.status === 'syncing') return 'جارٍ الرفع...';
    return `فشلت المزامنة (${job.retry_count ?? 0} محاولات)`;
  }

  choiceFor(job: OutboxJob, ref: MissingReference): string {
    return this.chosen()[`${job.id}::${ref.field}`] ?? this.candidates()[ref.table][0]?.id ?? '';
  }

  choiceLabel(job: OutboxJob, ref: MissingReference): string {
    const id = this.choiceFor(job, ref);
    return this.candidates()[ref.table].find((c) => c.id === id)?.label ?? `اختر ${ref.noun}`;
  }

  /** One element reference per picker button, for its popover to follow. */
  anchorOf(button: HTMLElement): ElementRef<HTMLElement> {
    let ref = this.anchors.get(button);
    if (!ref) this.anchors.set(button, (ref = new ElementRef(button)));
    return ref;
  }

  togglePicker(job: OutboxJob, ref: MissingReference): void {
    const key = `${job.id}::${ref.field}`;
    this.picker.set(this.picker() === key ? null : key);
  }

  choose(job: OutboxJob, ref: MissingReference, id: string): void {
    this.chosen.set({ ...this.chosen(), [`${job.id}::${ref.field}`]: id });
    this.picker.set(null);
  }

  private async loadCandidates(): Promise<void> {
    const current = this.candidates();
    if (current.suppliers.length && current.funds.length) return;
    const build = async (table: 'suppliers' | 'funds', nameField: string) => {
      const map = new Map<string, string>();
      for (const d of (await this.db.table(table).toArray().catch(() => [])) as Doc[]) map.set(String(d['id']), String(d['name'] ?? d['id']));
      if (this.mirror?.bootstrapped()) {
        for (const r of await this.mirror.readTable(table, { where: { is_deleted: false } })) map.set(String(r['id']), String(r[nameField] ?? r['name'] ?? r['id']));
      }
      return [...map].map(([id, label]) => ({ id, label }));
    };
    this.candidates.set({ suppliers: await build('suppliers', 'supplier_name'), funds: await build('funds', 'fund_name') });
  }

  private readonly check: MirrorCheck = async (table, id) => {
    if (await this.db.table(table).get(id).catch(() => undefined)) return 'exists';
    if (!this.mirror?.bootstrapped()) return 'unknown';
    try {
      return (await this.mirror.readRow(table, id)) ? 'exists' : 'missing';
    } catch {
      return 'missing';
    }
  };

  private async findMissing(jobs: readonly OutboxJob[]): Promise<void> {
    const failed = jobs.filter((j) => j.status === 'failed' && j.failure_kind !== 'conflict');
    if (!failed.length) {
      this.missing.set({});
      return;
    }
    await this.loadCandidates();
    const aliases = await loadAliases(this.db);
    const out: Record<number, MissingReference[]> = {};
    for (const job of failed) {
      const refs = await missingReferences(job, jobs, aliases, this.check);
      if (refs.length) out[job.id!] = refs;
    }
    this.missing.set(out);
  }

  async upload(): Promise<void> {
    if (this.screen.drain.isDraining()) return;
    if (!this.screen.reach.isOnline()) {
      await this.confirm.ask({ title: 'لا يوجد اتصال بالخادم', message: 'الجهاز في وضع عدم الاتصال حالياً. البيانات محفوظة محلياً بأمان، وسيتم رفعها تلقائياً فور عودة الاتصال.', type: 'info', hideCancel: true, confirmLabel: 'حسناً' });
      return;
    }
    await this.screen.drain.drainOfflineQueue({ ignoreBackoff: true });
    await this.pending.refresh();
    if (this.screen.needsReauth()) this.screen.warning('توقّفت المزامنة لانتهاء الجلسة', 'أعد تسجيل الدخول بالإنترنت لإكمال رفع العمليات المعلقة.');
    else if (this.pending.failedCount()) this.screen.warning('تنبيه في الرفع', `تمت محاولة الرفع، ولكن هناك ${this.pending.failedCount()} عملية بحاجة لمراجعة.`);
    else if (this.pending.pendingCount()) this.screen.warning('لم يكتمل الرفع', `ما زال هناك ${this.pending.pendingCount()} عملية بالانتظار. تحقّق من الاتصال وأعد المحاولة.`);
    else this.screen.success('اكتمل الرفع', 'تم تفريغ طابور المتصفح ورفع العمليات بنجاح.');
  }

  async retry(job: OutboxJob): Promise<void> {
    if (job.id === undefined) return;
    await this.pending.retry(job.id);
    this.screen.info('إعادة المحاولة', 'تمت إعادة تعيين العملية للمزامنة مجدداً.');
    this.screen.drainSoon();
  }

  async retryAll(): Promise<void> {
    const n = this.pending.failedCount();
    if (!n) return;
    await this.pending.retryAllFailed();
    this.screen.info('إعادة المحاولة للكل', `تمت إعادة جدولة ${n} عملية فاشلة.`);
    this.screen.drainSoon();
  }

  async discard(job: OutboxJob): Promise<void> {
    if (job.id === undefined || job.status === 'syncing') return;
    const description = this.pending.describe(job);
    const answer = await this.confirm.ask({
      title: 'تجاهل وحذف العملية المحلية', deleting: description, type: 'error', confirmLabel: 'حذف من الطابور', cancelLabel: 'تراجع',
      message: `هل أنت متأكد من حذف «${description}» نهائياً من طابور المتصفح؟ لن يتم رفع هذه العملية للسيرفر.`,
    });
    if (answer.choice !== 'confirm') return;
    try {
      await this.pending.discard(job.id);
      this.screen.info('تم الحذف', 'تم حذف العملية من الطابور المحلي.');
    } catch (error) {
      this.screen.error(error instanceof Error ? error.message : 'تعذّر حذف العملية.');
    }
  }

  async discardAllFailed(): Promise<void> {
    const n = this.pending.failedCount();
    if (!n) return;
    const answer = await this.confirm.ask({ title: 'حذف كافة العمليات الفاشلة', type: 'error', confirmLabel: 'حذف الكل', cancelLabel: 'تراجع', message: `هل أنت متأكد من حذف ${n} عملية فاشلة من طابور المتصفح نهائياً؟` });
    if (answer.choice !== 'confirm') return;
    await this.pending.discardAllFailed();
    this.screen.info('تم الحذف', 'تم تفريغ العمليات الفاشلة من الطابور.');
  }

  async reapply(job: OutboxJob): Promise<void> {
    if (this.resolving() !== null || job.id === undefined) return;
    this.resolving.set(job.id);
    try {
      await this.screen.drain.resolveConflictReapply(job.id);
      await this.pending.refresh();
      this.screen.info('أُعيدت جدولة التعديل', 'سيتم إرسال تعديلك مجدداً فوق أحدث نسخة من الخادم.');
    } finally {
      this.resolving.set(null);
    }
  }

  async keepServer(job: OutboxJob): Promise<void> {
    if (this.resolving() !== null || job.id === undefined) return;
    const description = this.pending.describe(job);
    const answer = await this.confirm.ask({
      title: 'تجاهل تعديلي والاعتماد على الخادم', deleting: description, type: 'warning', confirmLabel: 'تجاهل تعديلي', cancelLabel: 'تراجع',
      message: `سيتم إلغاء التعديل المحلّي «${description}» وعكس أثره المحفوظ على الأرصدة والمخزون، والاعتماد على نسخة الخادم الحالية.`,
    });
    if (answer.choice !== 'confirm') return;
    this.resolving.set(job.id);
    try {
      await this.screen.drain.discardAndRevert(job.id);
      await this.pending.refresh();
      this.screen.info('تم تجاهل التعديل', 'عُكس الأثر المحلّي وتم الاعتماد على نسخة الخادم.');
    } finally {
      this.resolving.set(null);
    }
  }

  async repair(job: OutboxJob, ref: MissingReference): Promise<void> {
    const key = `${job.id}::${ref.field}`;
    const target = this.choiceFor(job, ref);
    if (!target) {
      this.screen.error(`لا يوجد ${ref.noun} بديل مختار للربط.`);
      return;
    }
    this.repairing.set(key);
    try {
      await repairReference(this.db, job, ref.field, ref.id, target);
      await this.pending.refresh();
      this.screen.success('تم ربط المرجع', `تم استبدال ${ref.noun} المفقود وإعادة العملية للانتظار.`);
      this.screen.drainSoon();
    } catch (error) {
      console.error(error);
    } finally {
      this.repairing.set(null);
    }
  }
}
