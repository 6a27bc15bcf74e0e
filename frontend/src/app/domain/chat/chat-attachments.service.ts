import { Injectable, inject } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { ChatContext } from './chat-context';
import { attachmentAddress } from './chat-rules';
import { ChatAttachment } from './chat-types';

/** The attachments of rooms and support threads, fetched once each and kept as object addresses until sign-out. */
@Injectable({ providedIn: 'root' })
export class ChatAttachmentsService {
  private readonly ctx = inject(ChatContext);
  private readonly notices = inject(NoticeService);
  private readonly downloads = new Map<string, Promise<string>>();
  private readonly objectUrls = new Map<string, string>();

  /** The attachment as an object address, fetched once per attachment with the user's credentials. */
  downloadAttachment(a: ChatAttachment, scope: 'room' | 'support' = 'room'): Promise<string> {
    const key = `${scope}:${a.id}`;
    const had = this.objectUrls.get(key);
    if (had) return Promise.resolve(had);
    let run = this.downloads.get(key);
    if (!run) {
      const path = attachmentAddress(a, scope);
      run = (path ? this.ctx.blob(path) : Promise.reject(new Error('unsafe address')))
        .then((blob) => {
          const url = URL.createObjectURL(blob);
          this.objectUrls.set(key, url);
          return url;
        })
        .finally(() => this.downloads.delete(key));
      this.downloads.set(key, run);
    }
    return run;
  }

  async saveAttachment(a: ChatAttachment, scope: 'room' | 'support' = 'room'): Promise<void> {
    try {
      const url = await this.downloadAttachment(a, scope);
      const link = document.createElement('a');
      link.href = url;
      link.download = a.original_name || `attachment-${a.id}`;
      link.click();
    } catch {
      this.notices.error('تعذّر تنزيل الملف المرفق.');
    }
  }

  /** Sign-out: the previous user's files go. */
  clear(): void {
    for (const url of this.objectUrls.values()) URL.revokeObjectURL(url);
    this.objectUrls.clear();
    this.downloads.clear();
  }
}
