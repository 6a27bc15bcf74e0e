import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { Router } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { isSafeExternalUrl } from '../../core/platform/safe-url';
import { BackupJob, RestorePreview, SettingsApiService } from './settings-api.service';
import { saveFile } from '../../shared';

const STATUS: Record<string, string> = { completed: 'مكتملة', in_progress: 'قيد الإنشاء…', pending: 'بانتظار البدء…' };

/** A backup's file name cut to one plain name (never a path), or "backup-<date>.zip". */
export function backupFileName(job: Pick<BackupJob, 'file_name' | 'created_at'>): string {
  const raw = typeof job.file_name === 'string' ? job.file_name : '';
  const plain = raw.split(/[\\/]/).pop()!.replace(/[\u0000-\u001f<>:"|?*]/g, '').replace(/^\.+/, '').trim();
  if (plain) return plain;
  const date = typeof job.created_at === 'string' ? job.created_at.slice(0, 10) : '';
  return `backup-${date}.zip`;
}

/** The shop's backups: create, download, restore from a file, and the cloud link. */
@Component({
  selector: 'app-settings-backups-tab',
  templateUrl: './backups-tab.html',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BackupsTab {
  private readonly api = inject(SettingsApiService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly router = inject(Router);
  protected readonly config = inject(CurrencyConfigService);
  protected readonly jobs = signal<BackupJob[]>([]);
  protected readonly drive = signal<{ is_linked: boolean; email?: string } | null>(null);
  protected readonly creating = signal(false);
  protected readonly previewing = signal(false);
  protected readonly preview = signal<RestorePreview | null>(null);
  protected readonly statusLabel = (s: string) => STATUS[s] ?? 'فشلت';

  constructor() {
    void this.loadJobs();
    void this.loadDrive();
  }

  private async loadJobs(): Promise<void> {
    try {
      this.jobs.set(await this.api.backups());
    } catch {
      console.warn('Failed to load backup jobs');
    }
  }

  private async loadDrive(): Promise<void> {
    try {
      this.drive.set(await this.api.driveStatus());
    } catch {
      console.warn('Failed to load drive status');
    }
  }

  protected async create(): Promise<void> {
    if (this.creating()) return;
    this.creating.set(true);
    try {
      await this.api.createBackup();
      this.notices.success('تم إنشاء نسخة احتياطية بنجاح');
      await this.loadJobs();
    } catch {
      this.notices.error('تعذر إنشاء النسخة الاحتياطية');
    } finally {
      this.creating.set(false);
    }
  }

  protected async download(job: BackupJob): Promise<void> {
    try {
      const blob = await this.api.downloadBackup(job.id);
      saveFile(blob, backupFileName(job));
    } catch {
      this.notices.error('فشل تنزيل ملف النسخة الاحتياطية');
    }
  }

  protected async link(): Promise<void> {
    try {
      const reply = await this.api.driveAuthorize(this.router.url);
      if (!isSafeExternalUrl(reply?.authorization_url)) throw new Error('unsafe authorisation address');
      globalThis.location.assign(reply.authorization_url.trim());
    } catch {
      this.notices.error('تعذر جلب رابط مصادقة Google Drive');
    }
  }

  protected async unlink(): Promise<void> {
    const a = await this.confirm.ask({ title: 'إلغاء ربط Google Drive', message: 'هل تريد إلغاء ربط الحساب بحساب Google Drive؟ ستتوقف المزامنة السحابية التلقائية.',
      type: 'warning', confirmLabel: 'إلغاء الربط', cancelLabel: 'تراجع' });
    if (a.choice !== 'confirm') return;
    try {
      await this.api.driveUnlink();
      this.notices.success('تم إلغاء الربط بنجاح');
      await this.loadDrive();
    } catch {
      this.notices.error('تعذّر إلغاء الربط');
    }
  }

  protected async pickRestore(event: Event): Promise<void> {
    const input = event.target as HTMLInputElement;
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    this.previewing.set(true);
    try {
      this.preview.set(await this.api.restorePreview(file));
    } catch {
      await this.confirm.showAlert('ملف غير صالح', 'الملف المحدد غير صالح أو تالف. يرجى اختيار ملف نسخة احتياطية سليم.', 'error');
    } finally {
      this.previewing.set(false);
    }
  }

  protected async restore(): Promise<void> {
    const p = this.preview();
    if (!p?.upload_id) return;
    const a = await this.confirm.ask({ title: 'تحذير شديد الأهمية: تأكيد استعادة البيانات', type: 'error',
      message: 'عملية الاستعادة ستقوم باستبدال كافة بيانات المتجر بالنسخة الاحتياطية المحددة. لا يمكن التراجع عن هذه الخطوة. هل أنت متأكد تماماً؟',
      confirmLabel: 'نعم، استعد البيانات واستبدل الحالية', cancelLabel: 'إلغاء التراجع' });
    if (a.choice !== 'confirm') return;
    try {
      await this.api.restoreConfirm(p.upload_id);
      setTimeout(() => globalThis.location.reload(), 2_000);
      await this.confirm.showAlert('تمت الاستعادة بنجاح', 'تمت استعادة النسخة الاحتياطية بنجاح. سيتم إعادة تحميل الصفحة الآن.', 'success');
    } catch {
      this.notices.error('حدث خطأ أثناء استعادة البيانات.');
    }
  }
}
