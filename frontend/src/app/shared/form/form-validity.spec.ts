import { ChangeDetectionStrategy, Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it } from 'vitest';
import { KitMoneyInput } from '../input/money-input';
import { KitQuantityInput } from '../input/quantity-input';
import { KitForm, KitSubmit } from './form-validity';
import { KitSaveKey } from './save-key';

@Component({
  imports: [KitForm, KitSubmit, KitSaveKey, KitMoneyInput, KitQuantityInput],
  template: `
    <section kitForm (kitSaveKey)="saves.push('key')">
      <kit-money-input testId="amount" [(value)]="amount" (submitted)="saves.push('enter')" />
      <kit-quantity-input testId="qty" [(value)]="qty" (submitted)="saves.push('enter')" />
      @if (withNote()) { <kit-money-input testId="extra" [(value)]="extra" [disabled]="extraOff()" /> }
      <button type="button" data-testid="save" kitSubmit (kitSubmit)="saves.push('button')">حفظ</button>
    </section>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
class Host {
  readonly amount = signal<number | null>(null);
  readonly qty = signal<number | null>(1000);
  readonly extra = signal<number | null>(null);
  readonly withNote = signal(true);
  readonly extraOff = signal(false);
  readonly saves: string[] = [];
}

async function render() {
  const fixture = TestBed.createComponent(Host);
  document.body.appendChild(fixture.nativeElement);
  fixture.detectChanges();
  await fixture.whenStable();
  const el = fixture.nativeElement as HTMLElement;
  const q = (id: string) => el.querySelector(`[data-testid="${id}"]`) as HTMLElement;
  const settle = async () => {
    fixture.detectChanges();
    await fixture.whenStable();
  };
  const type = async (id: string, text: string) => {
    const f = q(id) as HTMLInputElement;
    f.value = text;
    f.dispatchEvent(new Event('input'));
    await settle();
  };
  const enter = async (id: string) => {
    q(id).dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settle();
  };
  const press = async () => {
    q('save').click();
    await settle();
  };
  const saveKey = async () => {
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 's', code: 'KeyS', ctrlKey: true }));
    await settle();
  };
  return { fixture, host: fixture.componentInstance, q, type, enter, press, saveKey, settle };
}

describe('a form whose field does not read', () => {
  // Each way of saving, and each unreadable text a user could leave behind a value read earlier.
  const ways = ['button', 'enter', 'key'] as const;
  const texts: [string, string, string][] = [
    ['amount', '15OO', 'قيمة مالية غير صالحة: "15OO"'],
    ['amount', '-10', 'المبلغ لا يكون سالباً'],
    ['amount', '12abc', 'قيمة مالية غير صالحة: "12abc"'],
    ['qty', '0', 'الكمية يجب أن تكون أكبر من صفر'],
  ];

  it.each(ways.flatMap((way) => texts.map(([field, text, reason]) => [way, field, text, reason] as const)))(
    'is not saved by %s while %s reads %j, and its field is brought to the user',
    async (way, field, text, reason) => {
      const { host, q, type, enter, press, saveKey } = await render();
      await type('amount', '15');
      await type(field, text);
      expect(q(`${field}-error`).textContent).toBe(reason);
      expect(q('save').getAttribute('aria-disabled')).toBe('true');
      if (way === 'button') await press();
      // Enter in the other field, whose own text reads.
      else if (way === 'enter') await enter(field === 'amount' ? 'qty' : 'amount');
      else await saveKey();
      expect(host.saves).toEqual([]);
      expect(document.activeElement).toBe(q(field));
    },
  );

  it('is saved again once the text reads, with the value typed last', async () => {
    const { host, q, type, press, enter, saveKey } = await render();
    await type('amount', '40');
    await type('amount', '-10');
    await press();
    await type('amount', '١٠٫٥');
    expect(q('save').getAttribute('aria-disabled')).toBeNull();
    await press();
    await enter('qty');
    await saveKey();
    expect(host.saves).toEqual(['button', 'enter', 'key']);
    expect(host.amount()).toBe(10500);
  });

  it('is not held back by a field that left the form or cannot be typed into', async () => {
    const { host, q, type, press, settle } = await render();
    await type('extra', 'x');
    await press();
    expect(host.saves).toEqual([]);
    host.extraOff.set(true);
    await settle();
    await press();
    host.extraOff.set(false);
    await settle();
    expect(q('save').getAttribute('aria-disabled')).toBe('true');
    host.withNote.set(false);
    await settle();
    await press();
    expect(host.saves).toEqual(['button', 'button']);
  });
});
