import { ChangeDetectionStrategy, Component, effect, inject, input, model, output, signal, untracked } from '@angular/core';
import { Router } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { HeldPurchase } from '../../domain/purchases/held-purchases';
import { PurchaseService } from '../../domain/purchases/purchase.service';
import { MoneyPipe } from '../../core/regional/regional-pipes';

/**
 * The held purchases drawer: the device's and the server's, each resumed
 * (an edit opens that invoice's edit route, a new one the new-invoice form,
 * or is applied in place when the form is new) or deleted.
 */
@Component({
  selector: 'app-held-purchases-drawer',
  imports: [MoneyPipe],
  template: `
    @if (open()) {
      <aside class="p-card held" data-testid="held-drawer" role="dialog" aria-label="فواتير الشراء المعلّقة">
        <header class="p-row">
          <strong>فواتير الشراء المعلّقة</strong>
          <span class="muted" data-testid="held-count">{{ rows().length }} فاتورة بانتظار الاستكمال</span>
          <span class="spacer"></span>
          <button type="button" class="btn btn--small" (click)="open.set(false)">إغلاق</button>
        </header>
        @for (h of rows(); track h.id) {
          <div class="p-row held__row" data-testid="held-row">
            <span>#{{ h.number }}</span>
            <span data-testid="held-supplier">{{ h.supplier_name || 'بدون مورد' }}</span>
            <span class="muted">{{ h.items_count }} صنف</span>
            <strong>{{ h.total | money }}</strong>
            @if (h.editing_purchase_serial) { <span class="p-tag">تعديل {{ h.editing_purchase_serial }}</span> }
            <span class="spacer"></span>
            <button type="button" class="btn btn--small btn--primary" data-testid="held-resume" (click)="resume(h)">استكمال</button>
            <button type="button" class="btn btn--small" data-testid="held-delete" (click)="remove(h)">حذف</button>
          </div>
        } @empty {
          <p class="p-note">لا توجد فواتير معلّقة</p>
        }
      </aside>
    }
  `,
  styles: [`.held { position: fixed; inset-block: 80px auto; inset-inline-end: 16px; width: min(560px, 94vw); z-index: var(--kit-layer-side); box-shadow: 0 8px 28px rgb(0 0 0 / 18%);
    display: flex; flex-direction: column; gap: 8px; max-height: 70vh; overflow: auto; } .held__row { border-top: 1px solid var(--k-line); padding-top: 6px; }`],
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class HeldPurchasesDrawer {
  private readonly purchases = inject(PurchaseService);
  private readonly router = inject(Router);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  readonly open = model(false);
  /** "edit" inside the form editing an invoice, "new" inside a new form, "" elsewhere. */
  readonly editing = input<'' | 'new' | 'edit'>('');
  /** A held purchase to apply in the open new-invoice form. */
  readonly resumed = output<HeldPurchase>();
  protected readonly rows = signal<HeldPurchase[]>([]);

  constructor() {
    effect(() => {
      if (this.open()) untracked(() => void this.reload());
    });
  }

  async reload(): Promise<void> {
    this.rows.set(await this.purchases.getDraftPurchases().catch(() => this.purchases.held.list()));
  }

  protected async resume(h: HeldPurchase): Promise<void> {
    const id = String(h.id);
    try {
      const full = await this.purchases.getDraftPurchase(id);
      this.open.set(false);
      if (full.editing_purchase) await this.router.navigate(['/purchases', full.editing_purchase, 'edit'], { queryParams: { held: id } });
      else if (this.editing() === 'new') this.resumed.emit(full);
      else await this.router.navigate(['/purchases/new'], { queryParams: { held: id } });
    } catch {
      this.notices.warning('تعذّر تحميل الفاتورة المعلّقة، ربما أُلغيت أو اعتُمدت.');
    }
  }

  protected async remove(h: HeldPurchase): Promise<void> {
    const answer = await this.confirm.ask({
      title: `حذف فاتورة الشراء المعلّقة #${h.number}`, message: `هل تريد حذف الفاتورة المعلّقة للمورد «${h.supplier_name || 'بدون مورد'}»؟`,
      confirmLabel: 'حذف', cancelLabel: 'تراجع',
    });
    if (answer.choice !== 'confirm') return;
    try {
      await this.purchases.deleteDraftPurchase(String(h.id));
      this.notices.success('تم حذف فاتورة الشراء المعلّقة');
    } catch {
      this.notices.error('تعذّر حذف الفاتورة المعلّقة');
    }
    await this.reload();
  }
}
