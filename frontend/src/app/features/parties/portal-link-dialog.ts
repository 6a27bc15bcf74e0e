import { DIALOG_DATA } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { isDesktop } from '../../core/platform/desktop-mode';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { openExternalLater } from '../../core/platform/safe-url';
import { KitDialogFrame } from '../../shared';
import { PartyStore, serverMessage } from '../../domain/parties/party-store';

type Row = Record<string, unknown>;

export interface PortalLinkData {
  party: 'clients' | 'suppliers';
  id: string;
  name: string;
  phone: string;
}

/** A link as issued: its address, PIN and message texts; the state read later carries the address only. */
export interface PortalLink {
  active: boolean;
  url: string | null;
  pin?: string;
  whatsappText?: string;
}

/** Why a link could not be issued, in each directory's words. */
export const LINK_FAILED: Readonly<Record<PortalLinkData['party'], string>> = {
  clients: 'تعذر توليد رابط كشف الحساب الإلكتروني', suppliers: 'تعذّر إصدار رابط كشف الحساب',
};
export const LINK_REVOKED = 'أُلغي رابط الكشف';
export const LINK_COPIED = 'تم نسخ الرابط للحافظة بنجاح';

/** The WhatsApp text of a link: the server's, else a greeting with the address. */
export function linkMessage(link: PortalLink, name: string): string {
  return link.whatsappText || `مرحباً ${name}، كشف حسابكم متاح عبر الرابط: ${link.url ?? ''}`;
}

/** The read-only statement link of a client or a supplier: read its state, issue a new one, copy, share or revoke it. */
@Component({
  selector: 'app-portal-link-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="رابط كشف الحساب الإلكتروني" testId="portal-link">
      <p>{{ data.name }}</p>
      @if (loading()) { <p class="p-note">جارٍ التحميل...</p> }
      @if (link(); as l) {
        @if (l.active && l.url) {
          <p class="pl-url"><bdi dir="ltr" data-testid="portal-link-url">{{ l.url }}</bdi></p>
          @if (l.pin) { <p>الرمز: <strong dir="ltr" data-testid="portal-link-pin">{{ l.pin }}</strong></p> }
          <div class="p-row">
            <button type="button" class="btn btn--small" data-testid="portal-link-copy" (click)="copy(l)">نسخ الرابط</button>
            <button type="button" class="btn btn--small" data-testid="portal-link-share" (click)="share(l)">مشاركة واتساب</button>
            <button type="button" class="btn btn--small btn--danger" data-testid="portal-link-revoke" (click)="revoke()">إلغاء الرابط</button>
          </div>
        } @else {
          <p class="p-note" data-testid="portal-link-none">لا يوجد رابط فعّال.</p>
        }
      }
      @if (error()) { <p class="p-error" role="alert" data-testid="dialog-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="portal-link-issue" [disabled]="busy()" (click)="issue()">إصدار رابط جديد</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.pl-url { word-break: break-all; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PortalLinkDialog {
  protected readonly data = inject<PortalLinkData>(DIALOG_DATA);
  private readonly store = inject(PartyStore);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly money = inject(CurrencyConfigService);
  protected readonly link = signal<PortalLink | null>(null);
  protected readonly loading = signal(true);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  private readonly path = `${this.data.party}/${encodeURIComponent(this.data.id)}/portal-link/`;

  constructor() {
    void this.store.get<Row>(this.path).then(
      (s) => this.link.set({ active: s['active'] === true, url: typeof s['url'] === 'string' ? s['url'] : null }),
      (e) => this.error.set(serverMessage(e, [], 'تعذّر قراءة حالة الرابط')),
    ).finally(() => this.loading.set(false));
  }

  async issue(): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    this.error.set(null);
    try {
      const r = await this.store.post<Row>(this.path, {});
      this.link.set({ active: true, url: String(r['url'] ?? ''), pin: r['pin'] ? String(r['pin']) : undefined, whatsappText: r['whatsapp_text'] ? String(r['whatsapp_text']) : undefined });
    } catch (e) {
      this.error.set(serverMessage(e, [], LINK_FAILED[this.data.party]));
    } finally {
      this.busy.set(false);
    }
  }

  protected async copy(l: PortalLink): Promise<void> {
    try {
      await navigator.clipboard.writeText(l.url ?? '');
      this.notices.success(LINK_COPIED);
    } catch {
      this.notices.error('تعذر النسخ إلى الحافظة');
    }
  }

  protected share(l: PortalLink): void {
    openExternalLater(isDesktop()).go(this.money.whatsappUrl(this.data.phone, linkMessage(l, this.data.name)));
  }

  protected async revoke(): Promise<void> {
    const answer = await this.confirm.ask({
      title: 'إلغاء رابط الكشف', message: `لن يتمكّن «${this.data.name}» من فتح كشفه بالرابط المرسل. يمكنك إصدار رابط جديد متى شئت.`,
      confirmLabel: 'إلغاء الرابط', cancelLabel: 'تراجع',
    });
    if (answer.choice !== 'confirm') return;
    try {
      await this.store.delete(this.path);
      this.link.set({ active: false, url: null });
      this.notices.success(LINK_REVOKED);
    } catch (e) {
      this.error.set(serverMessage(e, [], 'تعذّر إلغاء الرابط'));
    }
  }
}
