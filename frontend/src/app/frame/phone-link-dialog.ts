import { ChangeDetectionStrategy, Component, inject, input, output, signal } from '@angular/core';
import { FrameDataService } from '../domain/dashboard/frame-data.service';
import { qrDataUrl } from '../shared/qr/qr-data-url';

/** The phone application's address with its QR code. */
@Component({
  selector: 'app-phone-link-dialog',
  host: { '(document:keydown.escape)': 'closed.emit()' },
  template: `
    <div class="pl__backdrop" (click)="closed.emit()"></div>
    <div class="pl k-dialog" role="dialog" aria-label="رابط تطبيق الهاتف" data-testid="phone-link-dialog">
      <h2 class="k-dialog__title">رابط تطبيق الهاتف</h2>
      @if (qr(); as src) { <img class="pl__qr" [src]="src" alt="رمز QR لرابط تطبيق الهاتف" width="280" height="280" /> }
      <code class="pl__url" dir="ltr" data-testid="phone-link-url">{{ url() }}</code>
      @if (local()) { <p class="k-alert k-alert--warning">هذا عنوان محلي على هذا الجهاز — لن تصل إليه الهواتف الأخرى.</p> }
      <div class="k-dialog__actions">
        <button type="button" class="btn btn--primary" (click)="copy()">{{ copied() ? 'تم النسخ' : 'نسخ الرابط' }}</button>
        <button type="button" class="btn" (click)="closed.emit()">إغلاق</button>
      </div>
    </div>
  `,
  styles: `
    .pl__backdrop { position: fixed; inset: 0; z-index: var(--kit-layer-dialog); background: rgb(16 24 20 / 45%); }
    .pl { position: fixed; z-index: calc(var(--kit-layer-dialog) + 1); top: 50%; left: 50%; transform: translate(-50%, -50%); align-items: center; }
    .pl__qr { border-radius: 8px; background: #fff; }
    .pl__url { margin: 10px 0; font-size: 15px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PhoneLinkDialog {
  private readonly data = inject(FrameDataService);
  readonly origin = input('');
  readonly closed = output<void>();
  protected readonly url = signal('');
  protected readonly local = signal(false);
  protected readonly qr = signal<string | null>(null);
  protected readonly copied = signal(false);

  constructor() {
    queueMicrotask(() => void this.load());
  }

  private async load(): Promise<void> {
    const link = await this.data.phoneLink(this.origin() || globalThis.location?.origin || '');
    this.url.set(link.url);
    this.local.set(link.local);
    try {
      // The QR encoder loads only when a phone link is shown.
      this.qr.set(await qrDataUrl(link.url, { width: 280, margin: 2, errorCorrectionLevel: 'M', color: { dark: '#0f172a', light: '#ffffff' } }));
    } catch {
      this.qr.set(null);
    }
  }

  protected async copy(): Promise<void> {
    try {
      await navigator.clipboard.writeText(this.url());
      this.copied.set(true);
      setTimeout(() => this.copied.set(false), 2_500);
    } catch {
      /* the address stays visible to copy by hand */
    }
  }
}
