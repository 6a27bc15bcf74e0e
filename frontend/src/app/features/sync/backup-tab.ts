import { ChangeDetectionStrategy, Component, inject, output, signal } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { isDesktop } from '../../core/platform/desktop-mode';
import { PendingSyncService } from '../../offline/queue/pending-sync.service';
import { BackupError, exportOfflineBackup, importOfflineBackup } from '../../offline/queue/offline-backup';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { SyncScreenService } from './sync-screen.service';
import { KitFileInput, saveFile } from '../../shared';

type Doc = Record<string, unknown>;

export const DESKTOP_ONLY_BACKUP_TEXT = 'النسخ الاحتياطي المباشر لملف SQLite متاح في تطبيق سطح المكتب فقط.';
export const NOT_A_BACKUP_TEXT = 'الملف المحدد ليس ملف نسخة احتياطية صالح لنظام كستو.';
export const UNREADABLE_FILE_TEXT = 'تعذّرت قراءة محتوى الملف. تأكد من أنه ملف JSON سليم.';

/** "kesto-offline-backup-2026-03-05-14-07-09.json" for that instant. */
export function backupFileName(now: Date): string {
  return `kesto-offline-backup-${now.toISOString().slice(0, 19).replace(/[:T]/g, '-')}.json`;
}

/** Reads a chosen backup file: the preview, or the reason it is refused. */
export function readBackupPreview(text: string): { preview: Doc } | { error: string } {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { error: UNREADABLE_FILE_TEXT };
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed) || !Array.isArray((parsed as Doc)['queue'])) return { error: NOT_A_BACKUP_TEXT };
  return { preview: parsed as Doc };
}

/** A copy of the local database (desktop), and the export and import of the offline backup file. */
@Component({
  imports: [KitFileInput],
  selector: 'app-sync-backup-tab',
  templateUrl: './backup-tab.html',
  styleUrl: './sync-status.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BackupTab {
  readonly pending = inject(PendingSyncService);
  private readonly screen = inject(SyncScreenService);
  private readonly confirm = inject(ConfirmService);
  private readonly db = inject(LOCAL_DATABASE);
  readonly imported = output<void>();

  readonly desktop = isDesktop();
  readonly backingUp = signal(false);
  readonly backupPath = signal<string | null>(null);
  readonly backupError = signal<string | null>(null);
  readonly exporting = signal(false);
  readonly importing = signal(false);
  readonly preview = signal<Doc | null>(null);
  private previewText = '';

  async sqliteBackup(): Promise<void> {
    if (this.backingUp()) return;
    this.backingUp.set(true);
    this.backupError.set(null);
    try {
      const answer = await this.db.createLocalBackup();
      const path = typeof answer === 'string' ? answer : answer && typeof answer === 'object' ? String((answer as Doc)['path'] ?? '') : '';
      if (!path) throw new Error(DESKTOP_ONLY_BACKUP_TEXT);
      this.backupPath.set(path);
      this.screen.success('تم حفظ النسخة الاحتياطية (SQLite)', `حُفظ ملف القاعدة المحلية بنجاح: ${path}`);
    } catch (error) {
      const text = error instanceof Error && error.message ? error.message : typeof error === 'string' && error ? error : 'تعذّر حفظ النسخة الاحتياطية المحلية لقاعدة SQLite.';
      this.backupError.set(text);
      this.screen.error(text);
    } finally {
      this.backingUp.set(false);
    }
  }

  async exportFile(): Promise<void> {
    if (this.exporting()) return;
    this.exporting.set(true);
    try {
      const backup = await exportOfflineBackup(this.db);
      const blob = new Blob([JSON.stringify(backup, null, 2)], { type: 'application/json;charset=utf-8' });
      saveFile(blob, backupFileName(new Date()));
      this.screen.success('تم التصدير', `تم حفظ ملف النسخة الاحتياطية (${backup['total_jobs']} عملية).`);
    } catch {
      this.screen.error('تعذّر تصدير النسخة الاحتياطية.');
    } finally {
      this.exporting.set(false);
    }
  }

  async pick(input: HTMLInputElement): Promise<void> {
    const file = input.files?.[0];
    if (!file) return;
    const text = await file.text();
    const read = readBackupPreview(text);
    if ('error' in read) {
      this.screen.error(read.error);
      input.value = '';
      return;
    }
    this.previewText = text;
    this.preview.set(read.preview);
  }

  previewCount(p: Doc): number {
    return Number(p['total_jobs'] ?? (p['queue'] as unknown[])?.length ?? 0);
  }

  cancelPreview(): void {
    this.preview.set(null);
    this.previewText = '';
  }

  async confirmImport(): Promise<void> {
    if (this.importing() || !this.preview()) return;
    this.importing.set(true);
    try {
      let result: { importedJobs: number; errors: string[] };
      try {
        result = await importOfflineBackup(this.db, this.previewText);
      } catch (error) {
        if (!(error instanceof BackupError && error.code === 'OTHER_SHOP')) throw error;
        // Another shop's file: asked a second time before its jobs join this shop's outbox.
        const again = await this.confirm.ask({ title: 'ملف من محل آخر', message: error.message, type: 'warning', confirmLabel: 'تأكيد الاستيراد', cancelLabel: 'تراجع' });
        if (again.choice !== 'confirm') return;
        result = await importOfflineBackup(this.db, this.previewText, { confirmOtherShop: true });
      }
      await this.pending.refresh();
      const warnings = result.errors.length ? `\nتنبيه: ${result.errors.join('، ')}` : '';
      void this.confirm.ask({ title: 'اكتمل الاستيراد', message: `تم استيراد ${result.importedJobs} عملية بنجاح في طابور المزامنة.${warnings}`, type: 'success', hideCancel: true, confirmLabel: 'حسناً' });
      this.cancelPreview();
      this.imported.emit();
    } catch (error) {
      this.screen.error(error instanceof Error && error.message ? error.message : 'فشل استيراد النسخة الاحتياطية.');
    } finally {
      this.importing.set(false);
    }
  }
}
