import { Injectable, computed, inject, signal } from '@angular/core';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { Doc } from '../store/collection';
import { OutboxJob } from '../store/job-row';
import { LOCAL_DATABASE } from '../store/local-database';
import { describeJob } from './describe-job';
import { jobTypeLabel } from './job-types';
import { discardJob, jobCounts, listedJobs, markPrintedLocally, retryJob } from './pending-jobs';

/** The job list the screens show, with its counts and the user's actions on it. */
@Injectable({ providedIn: 'root' })
export class PendingSyncService {
  private readonly db = inject(LOCAL_DATABASE);
  private readonly settings = inject(StoreSettingsService);
  private readonly list = signal<OutboxJob[]>([]);

  readonly jobs = this.list.asReadonly();
  private readonly counts = computed(() => jobCounts(this.list()));
  readonly pendingCount = computed(() => this.counts().pendingCount);
  readonly failedCount = computed(() => this.counts().failedCount);
  readonly conflictCount = computed(() => this.counts().conflictCount);
  readonly totalCount = computed(() => this.counts().totalCount);
  readonly stuckCount = computed(() => this.counts().stuckCount);

  constructor() {
    this.db.onCrossTabChange(() => void this.refresh());
  }

  async refresh(): Promise<void> {
    this.list.set(listedJobs((await this.db.offlineQueue.toArray()) as OutboxJob[]));
  }

  async addJob(type: string, payload: Doc, extra: { user_id?: string; client_uuid?: string } = {}): Promise<number> {
    const now = Date.now();
    const id = Number(await this.db.offlineQueue.add({ type, payload, created_at: now, status: 'pending', retry_count: 0, next_attempt_at: now, ...extra } as OutboxJob & Doc));
    await this.refresh();
    return id;
  }

  async retry(id: number): Promise<void> {
    await retryJob(this.db, id);
    await this.refresh();
  }

  async retryAllFailed(): Promise<void> {
    for (const job of this.list().filter((j) => j.status === 'failed')) await retryJob(this.db, job.id!);
    await this.refresh();
  }

  async discard(id: number): Promise<void> {
    try {
      await discardJob(this.db, id, this.settings.shopDecimals());
    } finally {
      await this.refresh();
    }
  }

  async discardAllFailed(): Promise<void> {
    for (const job of this.list().filter((j) => j.status === 'failed')) await discardJob(this.db, job.id!, this.settings.shopDecimals());
    await this.refresh();
  }

  async markPrintedLocally(ref: string): Promise<void> {
    await markPrintedLocally(this.db, ref);
    await this.refresh();
  }

  getTypeLabel(type: string): string {
    return jobTypeLabel(type) ?? 'عملية غير معروفة';
  }

  describe(job: OutboxJob): string {
    return describeJob(job, this.settings.regionalSettings().currency_code, this.settings.shopDecimals());
  }
}
