import { ChangeDetectionStrategy, Component, computed, inject, input, output, signal } from '@angular/core';
import { Router } from '@angular/router';
import { ReachabilityService } from '../../core/session/reachability.service';
import { AxisStatus } from './readiness-report';
import { ReadinessService } from './readiness.service';

const CONNECTION: Record<string, [string, string]> = { online: ['متصل', 'متصل'], slow: ['اتصال بطيء', 'بطيء'], offline: ['بلا اتصال', 'محلي'] };
const AXIS_WORDS: Record<AxisStatus | 'missing', string> = { ready: 'مكتمل', syncing: 'جارٍ التحميل', partial: 'جزئي', missing: 'غير مزامَن' };
const QUEUE_WORDS = { clean: 'سليم', pending: 'قيد الرفع', attention: 'يحتاج مراجعة' } as const;

/** The connection and offline readiness at a glance, with the details on a click. */
@Component({
  selector: 'app-offline-readiness-badge',
  templateUrl: './offline-readiness-badge.html',
  styleUrl: './offline-readiness-badge.css',
  host: { '(document:keydown.escape)': 'open.set(false)' },
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OfflineReadinessBadge {
  readonly variant = input<'topbar' | 'compact' | 'sidebar' | 'pos'>('topbar');
  readonly openSyncRequested = output<void>();
  readonly readiness = inject(ReadinessService);
  private readonly reach = inject(ReachabilityService);
  private readonly router = inject(Router);

  readonly open = signal(false);
  readonly r = this.readiness.report;
  readonly status = computed(() => this.reach.status());
  readonly word = computed(() => CONNECTION[this.status()] ?? CONNECTION['offline']);
  readonly latency = computed(() => this.reach.latencyMs());
  readonly tooltip = computed(() => `${this.word()[0]} — ${this.r().labelAr} (${this.r().percent}%) · انقر للتفاصيل`);
  readonly axisWord = (s: AxisStatus | 'missing') => AXIS_WORDS[s];
  readonly queueWord = computed(() => QUEUE_WORDS[this.r().queue.status]);
  readonly ledgerMissing = computed(() => {
    const names = this.r().ledger.missingDisplayNames;
    return names.slice(0, 4).join('، ') + (names.length > 4 ? '…' : '');
  });
  readonly queueText = computed(() => {
    const q = this.r().queue;
    if (q.status === 'clean') return 'كل العمليات مرفوعة للخادم';
    return `${q.pendingCount} بالانتظار` + (q.failedCount ? ` · ${q.failedCount} متعثرة` : '') + (q.conflictCount ? ` · ${q.conflictCount} تعارض` : '');
  });
  readonly prepareText = computed(() => (this.readiness.isPreparing() ? 'جارٍ التجهيز للأوفلاين…' : this.status() !== 'offline' ? 'تجهيز كامل للأوفلاين الآن' : 'اتصل بالإنترنت لإكمال التجهيز'));

  toggle(): void {
    const next = !this.open();
    this.open.set(next);
    if (next) void this.readiness.probeRuntime();
  }

  openSync(): void {
    this.open.set(false);
    if (this.variant() === 'pos') this.openSyncRequested.emit();
    else void this.router.navigate(['/sync']);
  }
}
