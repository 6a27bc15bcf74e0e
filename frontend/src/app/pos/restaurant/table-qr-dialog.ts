import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { DOCUMENT } from '@angular/common';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { ShopHostService } from '../../core/session/shop-host.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { printInIframe } from '../../printing/receipt/print-frame';
import { KitDialogFrame } from '../../shared';
import { labelSheet, qrImageOf } from '../../printing/labels/qr-labels';
import { isLoopbackOrigin, serverError, tableMenuLink } from './restaurant-rules';
import { RestaurantService } from './restaurant.service';
import { DiningTable } from './restaurant-types';

/** A table's QR label: the link, its image, copy, print and a new code. */
@Component({
  selector: 'app-table-qr-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="باركود الطاولة " [subject]="table().label" testId="table-qr-dialog">
      <p class="muted">{{ table().area_name }} — طاولة {{ table().label }}</p>
      @if (image()) { <img class="qr" [src]="image()" alt="رمز QR للطاولة" width="240" height="240" data-testid="table-qr-image" /> }
      @else if (failed()) { <p class="k-alert k-alert--error">تعذّر توليد الباركود</p> }
      <code class="link" dir="ltr" data-testid="table-qr-link">{{ link() }}</code>
      @if (local()) {
        <p class="k-alert k-alert--warning" data-testid="table-qr-local">هذا عنوان محلي على هذا الجهاز — لن تصل إليه هواتف الزبائن. اضبط عنوان المحل قبل طباعة الملصق.</p>
      }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="table-qr-copy" (click)="copy()">نسخ الرابط</button>
        <button type="button" class="btn" (click)="print()">طباعة الملصق</button>
        @if (canManage) { <button type="button" class="btn btn--danger" [disabled]="rotating()" (click)="rotate()">تجديد الباركود</button> }
        <button type="button" class="btn" (click)="ref.close()">إغلاق</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `.qr { display: block; margin: 8px auto; background: #fff; } .link { display: block; margin: 8px 0; word-break: break-all; text-align: center; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class TableQrDialog {
  private readonly data = inject<{ table: DiningTable; canManage: boolean }>(DIALOG_DATA);
  protected readonly ref = inject(DialogRef);
  private readonly api = inject(RestaurantService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly settings = inject(StoreSettingsService);
  private readonly doc = inject(DOCUMENT);
  // The shop's origin: on the desktop the page's own is the application's scheme, which no phone reaches.
  private readonly origin = inject(ShopHostService).apiOrigin();
  protected readonly canManage = this.data.canManage;
  protected readonly table = signal(this.data.table);
  protected readonly link = signal('');
  protected readonly image = signal<string | null>(null);
  protected readonly failed = signal(false);
  protected readonly rotating = signal(false);
  protected readonly local = signal(isLoopbackOrigin(this.origin));

  constructor() {
    void this.show(this.data.table.qr_token);
  }

  private async show(token: string): Promise<void> {
    const link = tableMenuLink(this.origin, token);
    this.link.set(link);
    const image = await qrImageOf(link);
    this.image.set(image);
    this.failed.set(image === null);
  }

  protected async copy(): Promise<void> {
    try {
      await navigator.clipboard.writeText(this.link());
      this.notices.success('نُسخ الرابط');
    } catch {
      this.notices.error('تعذّر النسخ — انسخ الرابط يدوياً');
    }
  }

  protected print(): void {
    const t = this.table();
    void printInIframe(this.doc, labelSheet(this.settings.settings().name, [{ table: t.label, area: t.area_name, image: this.image() ?? '' }]));
  }

  protected async rotate(): Promise<void> {
    if (this.rotating()) return;
    const answer = await this.confirm.confirm({
      title: 'تجديد الباركود', message: 'الملصق المطبوع لهذه الطاولة سيتوقف عن العمل. هل تتابع؟', type: 'warning', confirmLabel: 'تجديد الباركود',
    });
    if (answer.choice !== 'confirm') return;
    this.rotating.set(true);
    try {
      const { qr_token } = await this.api.rotateTableQr(this.table().id);
      this.table.update((t) => ({ ...t, qr_token }));
      await this.show(qr_token);
      this.notices.success('جُدّد الباركود — اطبع الملصق الجديد');
    } catch (e) {
      this.notices.error(serverError(e, 'تعذّر تجديد الباركود'));
    } finally {
      this.rotating.set(false);
    }
  }
}
