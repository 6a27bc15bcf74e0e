import { DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { NoticeService } from '../../../core/notices/notice.service';
import { requestFailureText } from '../../../core/session/http-errors';
import { KitDialogFrame } from '../../../shared';
import { bankFundKey, savedFundOrder, swapNeighbour } from '../../payment/fund-order';
import { Fund, PosPaymentService } from '../../../domain/payment/pos-payment.service';

type Group = 'bank' | 'cash';

/** The cashier's own order of the funds, bank and cash apart, and the ones they hide from the till. */
@Component({
  selector: 'app-till-fund-order',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="ترتيب الحسابات والمحافظ" testId="fund-order">
      <p class="fo__hint">رتّب الحسابات كما تستعملها وأخفِ ما لا يخصّك — يُحفظ لحسابك وحدك</p>
      @for (g of groups; track g.id) {
        <h3 class="fo__title">{{ g.title }}</h3>
        <ol class="fo__list" [attr.data-testid]="'fund-order-' + g.id">
          @for (f of list(g.id); track f.id; let i = $index; let last = $last) {
            <li class="fo__row" [class.is-hidden]="isHidden(f)" data-testid="fund-order-row">
              @if (g.id === 'bank') { <kbd class="fo__key">{{ keyOf(f) }}</kbd> }
              <span class="fo__name">{{ f.name }}</span>
              <button type="button" class="btn btn--small" [attr.data-testid]="'fund-up-' + f.id" [disabled]="i === 0" (click)="move(g.id, i, -1)">تقديم</button>
              <button type="button" class="btn btn--small" [attr.data-testid]="'fund-down-' + f.id" [disabled]="last" (click)="move(g.id, i, 1)">تأخير</button>
              @if (!f.is_default) {
                <button type="button" class="btn btn--small" [attr.data-testid]="'fund-hide-' + f.id" [attr.aria-pressed]="isHidden(f)" (click)="flip(f)">
                  {{ isHidden(f) ? 'إظهار' : 'إخفاء' }}</button>
              }
            </li>
          }
        </ol>
      }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="fund-order-save" [disabled]="busy()" (click)="save()">حفظ</button>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .fo__hint { margin: 0 0 8px; color: var(--k-muted); }
    .fo__title { margin: 12px 0 4px; font-size: 15px; }
    .fo__list { list-style: none; margin: 0; padding: 0; display: grid; gap: 4px; }
    .fo__row { display: flex; align-items: center; gap: 6px; padding: 4px 8px; border: 1px solid var(--k-line); border-radius: 8px; }
    .fo__row.is-hidden .fo__name { color: var(--k-muted); text-decoration: line-through; }
    .fo__name { flex: 1; }
    .fo__key { min-width: 22px; text-align: center; padding: 0 4px; border: 1px solid var(--k-line); border-radius: 4px; font-family: monospace; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FundOrderDialog {
  protected readonly ref = inject(DialogRef);
  private readonly payment = inject(PosPaymentService);
  private readonly notices = inject(NoticeService);
  protected readonly groups: { id: Group; title: string }[] = [
    { id: 'bank', title: 'الحسابات البنكية والمحافظ' },
    { id: 'cash', title: 'الصناديق النقدية' },
  ];
  private readonly bank = signal(this.payment.orderedFunds().filter((f) => f.fund_type === 'bank'));
  private readonly cash = signal(this.payment.orderedFunds().filter((f) => (f.fund_type ?? 'cash') === 'cash'));
  private readonly hidden = signal(new Set(this.payment.hiddenFunds().map(String)));
  protected readonly busy = signal(false);

  protected list(g: Group): Fund[] {
    return g === 'bank' ? this.bank() : this.cash();
  }

  protected isHidden(f: Fund): boolean {
    return !f.is_default && this.hidden().has(String(f.id));
  }

  /** The key the bank dialog gives this fund, counting the visible ones only. */
  protected keyOf(f: Fund): string {
    const visible = this.bank().filter((x) => !this.isHidden(x));
    const i = visible.indexOf(f);
    return i < 0 ? '' : bankFundKey(i);
  }

  protected move(g: Group, index: number, step: -1 | 1): void {
    (g === 'bank' ? this.bank : this.cash).update((l) => swapNeighbour(l, index, step));
  }

  protected flip(f: Fund): void {
    this.hidden.update((h) => {
      const next = new Set(h);
      if (!next.delete(String(f.id))) next.add(String(f.id));
      return next;
    });
  }

  protected async save(): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      const hidden = [...this.bank(), ...this.cash()].filter((f) => this.isHidden(f)).map((f) => f.id);
      await this.payment.saveFundPrefs(savedFundOrder(this.bank(), this.cash()), hidden);
      this.notices.success('حُفظ ترتيب الحسابات');
      this.ref.close(true);
    } catch (e) {
      this.notices.error(requestFailureText(e, 'تعذّر حفظ ترتيب الحسابات — تحقّق من الاتصال'));
    } finally {
      this.busy.set(false);
    }
  }
}
