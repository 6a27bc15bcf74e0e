import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it } from 'vitest';
import { KitDialogFrame } from './dialog/dialog-frame';
import { KitDialogService } from './dialog/kit-dialog.service';
import { KitMoneyInput } from './input/money-input';
import { KitQuantityInput } from './input/quantity-input';

@Component({
  imports: [KitMoneyInput, KitQuantityInput],
  template: `
    <kit-money-input testId="amount" [decimals]="decimals()" [(value)]="amount" (invalid)="errors.push($event)" />
    <kit-quantity-input testId="qty" [(value)]="qty" />
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
class Host {
  readonly decimals = signal<0 | 2 | 3>(2);
  readonly amount = signal<number | null>(null);
  readonly qty = signal<number | null>(1000);
  readonly errors: (string | null)[] = [];
}

async function render() {
  const fixture = TestBed.createComponent(Host);
  fixture.detectChanges();
  await fixture.whenStable();
  const el = fixture.nativeElement as HTMLElement;
  const field = (id: string) => el.querySelector(`[data-testid="${id}"]`) as HTMLInputElement;
  const type = async (id: string, text: string) => {
    const f = field(id);
    f.value = text;
    f.dispatchEvent(new Event('input'));
    fixture.detectChanges();
    await fixture.whenStable();
  };
  const blur = async (id: string) => {
    field(id).dispatchEvent(new Event('blur'));
    fixture.detectChanges();
    await fixture.whenStable();
  };
  return { fixture, host: fixture.componentInstance, el, field, type, blur };
}

describe('money and quantity inputs', () => {
  it('follow readable keystrokes, keep the typed text, and write the plain form back on leaving', async () => {
    const { host, field, type, blur } = await render();
    await type('amount', '١٢٫٥');
    expect(host.amount()).toBe(12500);
    expect(field('amount').value).toBe('١٢٫٥');
    await blur('amount');
    expect(field('amount').value).toBe('12.50');
    expect(field('qty').value).toBe('1');
    await type('qty', '2,5');
    expect(host.qty()).toBe(2500);
  });

  it('show why a text does not read and leave the value as it was', async () => {
    const { host, el, field, type, blur } = await render();
    await type('amount', '7');
    await type('amount', '1,2,3');
    expect(host.amount()).toBe(7000);
    expect(el.querySelector('[data-testid="amount-error"]')?.textContent).toBe('قيمة مالية غير صالحة: "1,2,3"');
    expect(field('amount').getAttribute('aria-invalid')).toBe('true');
    await blur('amount');
    expect(field('amount').value).toBe('1,2,3');
    await type('amount', '8');
    expect(el.querySelector('[data-testid="amount-error"]')).toBeNull();
    expect(host.errors).toEqual(['قيمة مالية غير صالحة: "1,2,3"', null]);
    await type('qty', '0');
    expect(host.qty()).toBe(1000);
    expect(el.querySelector('[data-testid="qty-error"]')?.textContent).toBe('الكمية يجب أن تكون أكبر من صفر');
  });

  it('show a value set from outside at the document decimals', async () => {
    const { fixture, host, field } = await render();
    host.decimals.set(3);
    host.amount.set(10125);
    fixture.detectChanges();
    await fixture.whenStable();
    expect(field('amount').value).toBe('10.125');
    host.amount.set(null);
    fixture.detectChanges();
    await fixture.whenStable();
    expect(field('amount').value).toBe('');
  });
});

@Component({
  imports: [KitQuantityInput],
  template: `<kit-quantity-input testId="line" restoreRefused [value]="qty()" (valueChange)="qty.set($event)" (refused)="dropped.push($event)" />`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
class RestoringHost {
  readonly qty = signal<number | null>(3000);
  readonly dropped: string[] = [];
}

describe('a quantity field that restores a refused text', () => {
  it.each<[string, string, 'blur' | 'enter', number, string, string[]]>([
    ['zero, on leaving', '0', 'blur', 3000, '3', ['0']],
    ['a negative quantity, on Enter', '-2', 'enter', 3000, '3', ['-2']],
    ['letters', 'abc', 'blur', 3000, '3', ['abc']],
    ['an emptied field', '', 'blur', 3000, '3', ['']],
    ['four decimals after a readable 2', '2.1234', 'blur', 2000, '2', ['2.1234']],
    ['an accepted quantity', '5', 'blur', 5000, '5', []],
  ])('%s', async (_label, typed, leave, value, shown, dropped) => {
    const fixture = TestBed.createComponent(RestoringHost);
    fixture.detectChanges();
    await fixture.whenStable();
    const el = fixture.nativeElement as HTMLElement;
    const field = el.querySelector('[data-testid="line"]') as HTMLInputElement;
    const settle = async () => { fixture.detectChanges(); await fixture.whenStable(); };
    // "2" first, so that the last accepted value is not the starting one.
    if (typed.startsWith('2.')) { field.value = '2'; field.dispatchEvent(new Event('input')); await settle(); }
    field.value = typed;
    field.dispatchEvent(new Event('input'));
    await settle();
    field.dispatchEvent(leave === 'blur' ? new Event('blur') : new KeyboardEvent('keydown', { key: 'Enter' }));
    await settle();
    expect(fixture.componentInstance.qty()).toBe(value);
    expect(field.value).toBe(shown);
    expect(field.getAttribute('aria-invalid')).toBe('false');
    expect(el.querySelector('[data-testid="line-error"]')).toBeNull();
    expect(fixture.componentInstance.dropped).toEqual(dropped);
  });
});

@Component({
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="سؤال" testId="question">
      <p>{{ data.text }}</p>
      <div kitDialogActions><button type="button" data-testid="yes" (click)="ref.close('yes')">نعم</button></div>
    </kit-dialog-frame>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
class Question {
  readonly data = inject<{ text: string }>(DIALOG_DATA);
  readonly ref = inject(DialogRef);
}

describe('dialogs', () => {
  it('open right to left, answer with the closing value, and count what is open', async () => {
    const dialogs = TestBed.inject(KitDialogService);
    const answer = dialogs.open<string>(Question, { text: 'متابعة؟' });
    TestBed.tick();
    expect(dialogs.openCount()).toBe(1);
    const pane = document.querySelector('[data-testid="question"]') as HTMLElement;
    expect(pane.textContent).toContain('متابعة؟');
    expect(pane.closest('[dir]')?.getAttribute('dir')).toBe('rtl');
    (document.querySelector('[data-testid="yes"]') as HTMLButtonElement).click();
    expect(await answer).toBe('yes');
    expect(dialogs.openCount()).toBe(0);

    const dismissed = dialogs.open<string>(Question, { text: 'ثانٍ' });
    TestBed.tick();
    (document.querySelector('[data-testid="dialog-close"]') as HTMLButtonElement).click();
    expect(await dismissed).toBeUndefined();
  });
});
