import { ChangeDetectionStrategy, Component, computed, input, model } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { KitFormField } from '../../shared';
import { ClearingTarget, ClearingValue, EMPTY_CLEARING, PAID_VIA, SupplierAccount, accountLabel, accountsOf, defaultAccount, paidViaFor, searchTargets } from './clearing-fields';

/** The beneficiary supplier, its account, how the client paid it and a reference. */
@Component({
  selector: 'app-clearing-fields',
  imports: [FormsModule, KitFormField],
  template: `
    <kit-form-field label="المورد المستفيد" [hint]="scopeHint()">
      <input class="k-input" data-testid="clearing-supplier-search" placeholder="ابحث بالاسم أو الرقم" [ngModel]="query()" (ngModelChange)="query.set($event)" />
      <select class="k-input" data-testid="clearing-supplier" [ngModel]="value().supplier?.id ?? ''" (ngModelChange)="pickSupplier($event)">
        <option value="">— اختر المورد —</option>
        @for (t of shown(); track t.id) { <option [value]="t.id">{{ t.supplier_name }}{{ t.serial ? ' · ' + t.serial : '' }}</option> }
      </select>
    </kit-form-field>
    @if (accounts().length) {
      <kit-form-field label="حساب المورد">
        <select class="k-input" data-testid="clearing-account" [ngModel]="value().account?.id ?? ''" (ngModelChange)="pickAccount($event)">
          <option value="">—</option>
          @for (a of accounts(); track a.id) { <option [value]="a.id">{{ label(a) }}</option> }
        </select>
      </kit-form-field>
    }
    <kit-form-field label="كيف سدّد الزبون للمورد؟">
      <select class="k-input" data-testid="clearing-paid-via" [ngModel]="value().paidVia" (ngModelChange)="patch({ paidVia: $event })">
        @for (p of paidVia; track p.value) { <option [value]="p.value">{{ p.label }}</option> }
      </select>
    </kit-form-field>
    <kit-form-field label="المرجع">
      <input class="k-input" dir="ltr" data-testid="clearing-reference" [ngModel]="value().reference" (ngModelChange)="patch({ reference: $event })" />
    </kit-form-field>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ClearingFieldsComponent {
  readonly targets = input.required<readonly ClearingTarget[]>();
  readonly requireAccount = input(false);
  /** "selected": only suppliers turned on for clearing are offered. */
  readonly scope = input<'all' | 'selected'>('all');
  readonly value = model<ClearingValue>(EMPTY_CLEARING);
  protected readonly paidVia = PAID_VIA;
  protected readonly query = model('');
  protected readonly shown = computed(() => searchTargets(this.targets(), this.query()));
  protected readonly accounts = computed(() => accountsOf(this.value().supplier));
  protected readonly scopeHint = computed(() => (this.scope() === 'selected' ? 'موردو المقاصة المفعلون فقط' : 'كل الموردين النشطين'));

  protected label(a: SupplierAccount): string {
    return accountLabel(a);
  }

  protected patch(p: Partial<ClearingValue>): void {
    this.value.update((v) => ({ ...v, ...p }));
  }

  protected pickSupplier(id: string): void {
    const supplier = this.targets().find((t) => String(t.id) === id) ?? null;
    const account = defaultAccount(supplier, this.requireAccount());
    this.patch({ supplier, account, paidVia: account ? paidViaFor(account) : this.value().paidVia });
  }

  protected pickAccount(id: string): void {
    const account = this.accounts().find((a) => String(a.id) === id) ?? null;
    this.patch({ account, ...(account ? { paidVia: paidViaFor(account) } : {}) });
  }
}
