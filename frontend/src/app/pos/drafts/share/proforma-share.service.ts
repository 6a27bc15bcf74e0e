import { DOCUMENT } from '@angular/common';
import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom, timeout } from 'rxjs';
import { MoneyDecimals, toThousandthsOr } from '../../../core/money';
import { NoticeService } from '../../../core/notices/notice.service';
import { AuthService } from '../../../core/session/auth.service';
import { formatAmount } from '../../../core/regional/amount-format';
import { whatsappDigits, whatsappUrl } from '../../../core/regional/phone';
import { API_PREFIX, apiUrl } from '../../../core/session/api-paths';
import { silent } from '../../../core/session/request-options';
import { StoreSettingsService } from '../../../core/settings/store-settings.service';
import { PendingExternalWindow, openExternalLater } from '../../../core/platform/safe-url';
import { DESKTOP_NATIVE_INVOKE, resolveNativeInvoke } from '../../../core/platform/native-invoke';
import { jpegPagePdf } from '../../../printing/pdf/jpeg-page-pdf';
import { receiptJpeg } from '../../../printing/receipt/receipt-jpeg';
import { ReceiptPrinter } from '../../../printing/receipt/receipt-printer';
import { DraftError } from '../draft-error';
import { DraftService } from '../draft.service';
import { HeldSnapshot } from '../held-snapshot';
import { ShareForm, balanceRows, isCashClient, shareCaption, shareFileName } from './proforma-share';

const CLIENT_READ_MS = 8_000;
const LINK_RELEASE_MS = 1_000;
const MESSAGING_HOME = 'https://web.whatsapp.com/';

export interface ShareSource {
  snapshot: HeldSnapshot | null;
  reference: string;
  decimals: MoneyDecimals;
}

/** How the PDF leaves the device: the system share sheet, or a download and a chat window opened on the click. */
export type ShareRoad = { kind: 'sheet' } | { kind: 'window'; window: PendingExternalWindow };

interface ClientRecord {
  id: string | number;
  client_name?: string;
  phone?: string;
  balance?: string | number;
}

/** Sends a proforma to the customer: the receipt drawn on the device, or the server's statement. */
@Injectable({ providedIn: 'root' })
export class ProformaShareService {
  private readonly doc = inject(DOCUMENT);
  private readonly http = inject(HttpClient);
  private readonly drafts = inject(DraftService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly printer = inject(ReceiptPrinter);
  private readonly invoke = inject(DESKTOP_NATIVE_INVOKE);
  private readonly auth = inject(AuthService);

  private canShareFiles(): boolean {
    const nav = this.doc.defaultView?.navigator as (Navigator & { canShare?: (d: ShareData) => boolean }) | undefined;
    if (!nav?.share || !nav.canShare || !this.doc.defaultView?.matchMedia?.('(pointer: coarse)').matches) return false;
    try {
      return nav.canShare({ files: [new File([''], 'x.pdf', { type: 'application/pdf' })] });
    } catch {
      return false;
    }
  }

  /** Call on the click, before anything waits: a browser opens no window after an await. */
  road(): ShareRoad {
    return this.canShareFiles() ? { kind: 'sheet' } : { kind: 'window', window: openExternalLater(!!resolveNativeInvoke(this.invoke)) };
  }

  private async readClient(id: unknown): Promise<ClientRecord | null> {
    try {
      return await firstValueFrom(this.http.get<ClientRecord>(apiUrl(API_PREFIX, `clients/${encodeURIComponent(String(id))}/`), { context: silent() })
        .pipe(timeout(CLIENT_READ_MS)));
    } catch {
      return null;
    }
  }

  /** Builds and sends the PDF; answers whether it went out. */
  async send(source: ShareSource, form: ShareForm, road: ShareRoad): Promise<boolean> {
    const s = source.snapshot;
    if (!s || !Array.isArray(s.lines) || !s.lines.length) {
      if (road.kind === 'window') road.window.cancel();
      this.notices.warning('السلة فارغة');
      return false;
    }
    const named = !isCashClient(s.client_id);
    const clientName = named ? s.client_name : null;
    let bytes: Uint8Array;
    let client: ClientRecord | null = null;
    try {
      client = named ? await this.readClient(s.client_id) : null;
      bytes = form === 'statement'
        ? new Uint8Array(await (await this.drafts.shareDocument({ payload: s, total: s.total, reference: source.reference })).arrayBuffer())
        : await this.receiptPdf(s, source, client);
    } catch (error) {
      if (road.kind === 'window') road.window.cancel();
      const offline = error instanceof DraftError ? error.offline : (error as { status?: unknown })?.status === 0;
      this.notices.error(offline ? 'الإرسال يحتاج اتصالاً بالخادم' : form === 'statement' ? 'تعذّر تجهيز كشف الحساب' : 'تعذّر تجهيز الفاتورة للإرسال');
      return false;
    }
    const s2 = this.settings.settings();
    const total = formatAmount(s.total, s2.regional, { decimals: source.decimals });
    const caption = shareCaption({ reference: source.reference, storeName: s2.name, clientName, total, form });
    const name = shareFileName(form, clientName);
    const downloaded = form === 'statement' ? 'نُزّل الكشف — اسحبه إلى محادثة الزبون' : 'نُزّلت الفاتورة — اسحبها إلى محادثة الزبون';
    if (road.kind === 'sheet') {
      const nav = this.doc.defaultView!.navigator;
      try {
        await nav.share({ files: [new File([bytes as BlobPart], name, { type: 'application/pdf' })], text: caption });
      } catch (error) {
        if (error instanceof DOMException && error.name === 'AbortError') return false;
        this.download(bytes, name);
        this.notices.success(downloaded);
      }
    } else {
      this.download(bytes, name);
      const country = s2.regional.country_code;
      road.window.go(whatsappDigits(client?.phone ?? '', country) ? whatsappUrl(client?.phone ?? '', caption, country) : MESSAGING_HOME);
      this.notices.success(downloaded);
    }
    if (form === 'receipt' && named && !client) this.notices.warning('أُرسلت بلا رصيد — تعذّر التأكّد منه من الخادم الآن');
    return true;
  }

  private async receiptPdf(s: HeldSnapshot, source: ShareSource, client: ClientRecord | null): Promise<Uint8Array> {
    const rows = client ? balanceRows(toThousandthsOr(client.balance ?? 0), toThousandthsOr(s.total), source.decimals) : null;
    const user = this.auth.currentUser();
    const html = this.printer.proformaHtml(s, source.reference, user?.full_name || user?.username || '', rows, source.decimals);
    const picture = await receiptJpeg(this.doc, html);
    return jpegPagePdf(picture.jpeg, picture.width, picture.height);
  }

  private download(bytes: Uint8Array, name: string): void {
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/pdf' }));
    const link = this.doc.createElement('a');
    link.href = url;
    link.download = name;
    link.rel = 'noopener';
    this.doc.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), LINK_RELEASE_MS);
  }
}
