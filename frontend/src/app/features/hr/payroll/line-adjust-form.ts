import { ChangeDetectionStrategy, Component, computed, effect, inject, input, output, signal } from '@angular/core';
import { ConfirmService } from '../../../core/notices/confirm.service';
import { NoticeService } from '../../../core/notices/notice.service';
import { ActionGuard } from '../action-guard';
import { failText } from '../hr-messages';
import { HrService } from '../hr.service';
import { amountNotBelowZero, lineItemBody, manualItems } from './line-forms';

type Row = Record<string, unknown>;

/** How the runs tab and the calculator word the same adjustments. */
export interface AdjustTexts {
  itemReason: string;
  itemFailed: string;
  creditRestored: string;
}

export const RUNS_ADJUST: AdjustTexts = { itemReason: 'اكتب السبب — يظهر في القسيمة', itemFailed: 'تعذّر الحفظ', creditRestored: 'عاد خصم المشتريات إلى الاقتراح' };
export const CALCULATOR_ADJUST: AdjustTexts = { itemReason: 'اكتب سبب المكافأة أو الجزاء', itemFailed: 'تعذّر الإضافة', creditRestored: 'حُفظ خصم المشتريات الآجلة' };

/** A line's bonuses and penalties (added and removed) and its credit-purchase deduction. */
@Component({
  selector: 'app-line-adjust-form',
  template: `
    <fieldset class="p-row"><legend>مكافأة أو جزاء</legend>
      <select class="k-input" data-testid="item-kind" [value]="kind()" (change)="kind.set($any($event.target).value)"><option value="bonus">مكافأة</option><option value="penalty">جزاء</option></select>
      <input class="k-input" data-testid="item-amount" inputmode="decimal" placeholder="المبلغ" [value]="amount()" (input)="amount.set($any($event.target).value)" />
      <input class="k-input" data-testid="item-label" placeholder="السبب" [value]="label()" (input)="label.set($any($event.target).value)" />
      <button type="button" class="btn" data-testid="item-add" [disabled]="busy()" (click)="addItem()">إضافة</button>
    </fieldset>
    @if (items().length) {
      <ul data-testid="line-items">
        @for (c of items(); track c['id']) {
          <li>{{ c['kind'] === 'bonus' ? 'مكافأة' : 'جزاء' }}: {{ c['label'] }} — {{ c['amount'] }}
            <button type="button" class="btn btn--small" data-testid="item-remove" [disabled]="busy()" (click)="removeItem(c)">حذف</button></li>
        }
      </ul>
    }
    <fieldset class="p-row"><legend>خصم المشتريات الآجلة ({{ line()['client_deduction'] ?? '0' }})</legend>
      <input class="k-input" data-testid="credit-amount" inputmode="decimal" [value]="credit()" (input)="credit.set($any($event.target).value)" />
      <button type="button" class="btn" data-testid="credit-save" [disabled]="busy()" (click)="saveCredit()">حفظ الخصم</button>
      <button type="button" class="btn btn--small" data-testid="credit-restore" [disabled]="busy()" (click)="restoreCredit()">الاقتراح</button>
    </fieldset>
  `,
  styleUrl: '../../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class LineAdjustForm {
  private readonly hr = inject(HrService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  readonly run = input.required<Row>();
  readonly line = input.required<Row>();
  readonly texts = input.required<AdjustTexts>();
  readonly changed = output<void>();
  private readonly guard = new ActionGuard();
  protected readonly busy = this.guard.busy;
  protected readonly kind = signal<'bonus' | 'penalty'>('bonus');
  protected readonly amount = signal('');
  protected readonly label = signal('');
  protected readonly credit = signal('');
  protected readonly items = computed(() => manualItems(this.line()));
  private readonly name = computed(() => String(this.line()['employee_name'] ?? ''));

  constructor() {
    effect(() => this.credit.set(String(this.line()['client_deduction'] ?? '')));
  }

  private path(action: string): string {
    return `runs/${this.run()['id']}/${action}/`;
  }

  private async attempt(body: Row, action: string, success: string, failure: string): Promise<boolean> {
    try {
      await this.hr.post(this.path(action), { line_id: this.line()['id'], ...body });
      this.notices.success(success);
      this.changed.emit();
      return true;
    } catch (e) {
      this.notices.error(failText(e, ['detail', 'error'], failure));
      return false;
    }
  }

  protected addItem(): Promise<void> {
    return this.guard.run(async () => {
      const kind = this.kind();
      const made = lineItemBody(kind, this.amount(), this.label(), this.hr.decimals(), this.texts().itemReason);
      if ('error' in made) {
        this.notices.error(made.error);
        return;
      }
      if (await this.attempt(made.body, 'add_line_item', kind === 'bonus' ? 'أُضيفت المكافأة' : 'أُضيف الجزاء', this.texts().itemFailed)) {
        this.amount.set('');
        this.label.set('');
      }
    });
  }

  protected removeItem(c: Row): Promise<void> {
    return this.guard.run(async () => {
      const what = `${String(c['label'] ?? '') || 'البند'} — من راتب ${this.name()}`;
      if (!(await this.confirm.askDelete({ title: 'حذف بند من الراتب', deleting: what }))) return;
      await this.attempt({ component_id: c['id'] }, 'remove_line_item', 'حُذف البند', 'تعذّر الحذف');
    });
  }

  protected saveCredit(): Promise<void> {
    return this.guard.run(async () => {
      const amount = amountNotBelowZero(this.credit(), this.hr.decimals());
      if (amount === null) {
        this.notices.error('اكتب المبلغ رقماً لا يقلّ عن صفر');
        return;
      }
      await this.attempt({ amount }, 'set_line_client_deduction', 'حُفظ خصم المشتريات الآجلة', 'تعذّر الحفظ');
    });
  }

  protected restoreCredit(): Promise<void> {
    return this.guard.run(async () => {
      await this.attempt({ clear: true }, 'set_line_client_deduction', this.texts().creditRestored, 'تعذّر الحفظ');
    });
  }
}
