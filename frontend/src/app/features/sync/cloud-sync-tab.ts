import { ChangeDetectionStrategy, Component, OnInit, computed, inject, signal } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { SyncScreenService } from './sync-screen.service';
import { TABLE_HEAD_PX } from './local-outbox-tab';
import { KitCell, KitColumn, KitVirtualTable } from '../../shared';

type Doc = Record<string, unknown>;

export const DIRTY_MODEL_NAMES: Readonly<Record<string, string>> = {
  clients: 'الزبائن', suppliers: 'الموردين', funds: 'الصناديق والحسابات', fund_transfers: 'التحويلات المالية', quick_sales: 'فواتير المبيعات',
  quick_purchases: 'فواتير المشتريات', client_payments: 'سندات قبض الزبائن', supplier_payments: 'سندات صرف الموردين', activity_logs: 'سجل النشاطات',
};

export interface ConflictSide { id: string; amount?: unknown; party?: string; date?: string; is_local_node?: boolean | null; is_cancelled?: boolean; notes?: string }
export interface ServerConflict { id: string | number; kind: string; kind_label?: string; summary?: string; detected_at?: string; sides?: ConflictSide[] }

export function sideOrigin(side: ConflictSide): string {
  return side.is_local_node === true ? 'سُجّلت على سيرفر المحل' : side.is_local_node === false ? 'سُجّلت على سيرفر الإنترنت' : 'مصدر غير معروف';
}

/** The state card of the server's sync status: its title, text and tone. */
export function statusCard(s: Doc): { title: string; text: string; tone: 'neutral' | 'brand' | 'gold'; error?: string } {
  const enabled = s['sync_enabled'] !== false;
  if (!enabled) return { title: 'المزامنة معطّلة مؤقتاً', text: 'السجلات المعلّقة محفوظة محلياً وسترفع عند إعادة التفعيل.', tone: 'neutral' };
  if (s['node_role'] === 'cloud') return { title: 'سيرفر الإنترنت — الطرف المستقبِل', text: 'يستقبل بيانات المحل ويجيب على طلباته تلقائياً.', tone: s['last_error'] ? 'gold' : s['last_success_at'] ? 'brand' : 'neutral' };
  if (s['last_error']) return { title: 'تعذّر الوصول لسيرفر الإنترنت', text: 'العمل مستمر محلياً بشكل طبيعي. السجلات سترفع تلقائياً عند عودة الاتصال.', tone: 'gold', error: String(s['last_error']) };
  if (s['last_success_at']) return { title: 'المزامنة السحابية تعمل بنجاح', text: 'آخر مزامنة ناجحة: ', tone: 'brand' };
  return { title: 'لم تبدأ المزامنة بعد', text: 'اضغط «مزامنة مع السحابة الآن» لتشغيل أول جولة.', tone: 'neutral' };
}

/** The exchange between the shop's server and the internet server, a round on demand, and its alerts. */
@Component({
  selector: 'app-sync-cloud-tab',
  imports: [KitVirtualTable, KitCell],
  templateUrl: './cloud-sync-tab.html',
  styleUrl: './sync-status.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CloudSyncTab implements OnInit {
  readonly screen = inject(SyncScreenService);
  private readonly confirm = inject(ConfirmService);
  private readonly currency = inject(CurrencyConfigService);

  readonly status = signal<Doc | null>(null);
  readonly loading = signal(true);
  readonly syncing = signal(false);
  readonly conflicts = signal<ServerConflict[]>([]);
  readonly resolving = signal<string | number | null>(null);

  readonly duplicates = computed(() => this.conflicts().filter((c) => c.kind === 'duplicate'));
  readonly others = computed(() => this.conflicts().filter((c) => c.kind !== 'duplicate'));
  readonly card = computed(() => (this.status() ? statusCard(this.status()!) : null));
  readonly dirty = computed(() => Object.entries((this.status()?.['dirty_counts'] as Record<string, number>) ?? {}).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
  protected readonly Math = Math;
  readonly headHeight = TABLE_HEAD_PX;
  readonly historyRowHeight = 40;
  readonly historyColumns: readonly KitColumn<Doc>[] = [
    { key: 'time', header: 'التوقيت', text: (h) => this.screen.time(h['timestamp'] as string) },
    { key: 'type', header: 'النوع', text: (h) => String(h['sync_type_label'] ?? '') },
    { key: 'status', header: 'الحالة' },
    { key: 'records', header: 'عدد السجلات', width: '8rem', align: 'end', text: (h) => String(h['records_synced'] ?? '') },
    { key: 'error', header: 'الخطأ إن وجد', width: 'minmax(0, 2fr)' },
  ];
  readonly history = computed(() => ((this.status()?.['sync_history'] as Doc[]) ?? []));

  readonly origin = sideOrigin;
  readonly modelName = (key: string) => DIRTY_MODEL_NAMES[key] ?? key;

  ngOnInit(): void {
    void this.reload();
  }

  private async reload(): Promise<void> {
    await Promise.all([this.loadStatus(), this.loadConflicts()]);
    this.loading.set(false);
  }

  private async loadStatus(): Promise<void> {
    try {
      this.status.set(await this.screen.drain.getSyncStatus());
    } catch (error) {
      console.error('Error loading sync status', error);
    }
  }

  private async loadConflicts(): Promise<void> {
    try {
      const answer = await this.screen.drain.getConflicts();
      const list = Array.isArray(answer) ? answer : Array.isArray((answer as Doc)?.['results']) ? (answer as Doc)['results'] : [];
      this.conflicts.set(list as ServerConflict[]);
    } catch (error) {
      console.error('Error loading conflicts', error);
    }
  }

  amount(v: unknown): string {
    return v === undefined || v === null || v === '' ? '' : this.currency.format(v, { includeSymbol: true });
  }

  async syncNow(): Promise<void> {
    if (this.syncing()) return;
    this.syncing.set(true);
    try {
      const reply = await this.screen.drain.triggerSync();
      const ok = (title: string, message: string, type: 'info' | 'success') => this.confirm.ask({ title, message, type, hideCancel: true, confirmLabel: 'حسناً' });
      if (reply['status'] === 'passive') void ok('هذا السيرفر يستقبل ولا يبادر', String(reply['message'] ?? ''), 'info');
      else if (reply['status'] === 'offline') void ok('سيرفر الإنترنت غير متاح', String(reply['note'] ?? 'البيانات المعلّقة محفوظة وسترفع تلقائياً عند عودة الاتصال.'), 'info');
      else {
        const pushed = Number((reply['push'] as Doc)?.['pushed'] ?? 0);
        const applied = Number((reply['pull'] as Doc)?.['applied'] ?? 0);
        void ok('تمت المزامنة', `رُفع ${pushed} سجلاً ونُزّل ${applied}.`, 'success');
      }
      await this.reload();
    } catch (error) {
      const body = (error as { error?: Doc })?.error;
      this.screen.error(typeof body?.['message'] === 'string' ? body['message'] : 'تعذّرت المزامنة. البيانات المعلّقة محفوظة وسترفع عند عودة الاتصال.');
      await this.loadStatus();
    } finally {
      this.syncing.set(false);
    }
  }

  async cancelSide(alert: ServerConflict, side: ConflictSide): Promise<void> {
    if (this.resolving() !== null) return;
    const other = alert.sides?.find((s) => s.id !== side.id);
    const amount = this.amount(side.amount);
    const answer = await this.confirm.ask({
      title: 'إلغاء العملية المكرّرة', type: 'warning', confirmLabel: 'إلغاء العملية', cancelLabel: 'تراجع',
      message: `سيتم إلغاء عملية ${amount}${amount ? ' ' : ''}الخاصة بـ«${side.party || '—'}» التي ${sideOrigin(side)}. ستختفي من كشف الحساب وسيُصحَّح الرصيد، وتبقى ظاهرة في سجل العمليات كعملية ملغاة. ` +
        (other ? `العملية الأخرى (${this.amount(other.amount)}) ستبقى سارية.` : ''),
    });
    if (answer.choice === 'confirm') await this.resolve(alert, side.id, 'resolved');
  }

  async keepBoth(alert: ServerConflict): Promise<void> {
    if (this.resolving() !== null) return;
    const answer = await this.confirm.ask({ title: 'ليست عملية مكرّرة', type: 'info', confirmLabel: 'إغلاق التنبيه', cancelLabel: 'تراجع', message: 'سيتم إغلاق التنبيه دون أي تغيير على العمليتين — كلتاهما ستبقى سارية.' });
    if (answer.choice === 'confirm') await this.resolve(alert, null, 'ignored');
  }

  private async resolve(alert: ServerConflict, cancelId: string | null, status: 'resolved' | 'ignored'): Promise<void> {
    if (this.resolving() !== null) return;
    this.resolving.set(alert.id);
    try {
      await this.screen.drain.resolveConflict(alert.id, { cancelId, status });
      this.screen.success(cancelId ? 'أُلغيت العملية المكرّرة وصُحِّح الرصيد.' : 'أُغلق التنبيه دون تغيير.');
      await this.reload();
    } catch (error) {
      const body = (error as { error?: Doc })?.error;
      this.screen.error(typeof body?.['detail'] === 'string' ? body['detail'] : 'تعذّرت معالجة التعارض.');
    } finally {
      this.resolving.set(null);
    }
  }
}
