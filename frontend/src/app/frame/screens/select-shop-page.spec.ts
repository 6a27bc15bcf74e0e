import { signal } from '@angular/core';
import { ComponentFixture, TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { describe, expect, it } from 'vitest';
import { ShopHostService } from '../../core/session/shop-host.service';
import { ShopSwitchService } from '../../core/session/shop-switch.service';
import { SelectShopPage } from './select-shop-page';

function render(): { fixture: ComponentFixture<SelectShopPage>; field: HTMLInputElement } {
  TestBed.configureTestingModule({
    imports: [SelectShopPage],
    providers: [
      provideRouter([]),
      { provide: ShopHostService, useValue: { host: signal('') } },
      { provide: ShopSwitchService, useValue: {} },
    ],
  });
  const fixture = TestBed.createComponent(SelectShopPage);
  fixture.detectChanges();
  const field = fixture.nativeElement.querySelector('[data-testid="shop-slug"]') as HTMLInputElement;
  return { fixture, field };
}

/** One key press as the browser applies it: the character goes in at the caret, then the input event. */
function press(field: HTMLInputElement, key: string): void {
  const at = field.selectionStart ?? field.value.length;
  field.value = field.value.slice(0, at) + key + field.value.slice(field.selectionEnd ?? at);
  field.setSelectionRange(at + 1, at + 1);
  field.dispatchEvent(new Event('input'));
}

describe('shop identifier field', () => {
  // Fast typing: change detection runs only now and then between key presses, or not at all.
  it.each([
    ['never between keys', [] as number[]],
    ['after every key', [0, 1, 2, 3, 4]],
    ['after the space only', [2]],
    ['after the first and the last key', [0, 4]],
  ])('shows the cleaned text after each key press, change detection %s', async (_, detectAfter) => {
    const { fixture, field } = render();
    const shown: string[] = [];
    for (const [i, key] of [...'DE MO'].entries()) {
      press(field, key);
      shown.push(field.value);
      if (detectAfter.includes(i)) {
        fixture.detectChanges();
        await fixture.whenStable();
      }
    }
    expect(shown).toEqual(['d', 'de', 'de', 'dem', 'demo']);
    fixture.detectChanges();
    await fixture.whenStable();
    expect(field.value).toBe('demo');
  });

  it.each([
    ['a capital in the middle', 'demo', 2, 'X', 'dexmo', 3],
    ['a space in the middle', 'demo', 2, ' ', 'demo', 2],
  ])('keeps the caret in place after %s', async (_, start, caret, key, value, after) => {
    const { fixture, field } = render();
    for (const k of start) press(field, k);
    fixture.detectChanges();
    await fixture.whenStable();
    field.setSelectionRange(caret, caret);
    press(field, key);
    fixture.detectChanges();
    await fixture.whenStable();
    expect([field.value, field.selectionStart]).toEqual([value, after]);
  });
});

describe('found shop', () => {
  it('shows a drawn shop icon, no emoji, when the shop has no logo', async () => {
    const { fixture } = render();
    const page = fixture.componentInstance as unknown as { found: { set(shop: unknown): void } };
    page.found.set({ host: 'demo.kesto.app', name: 'متجر', logo_url: null, is_active: true });
    fixture.detectChanges();
    await fixture.whenStable();
    const found = fixture.nativeElement.querySelector('[data-testid="shop-found"]') as HTMLElement;
    expect(found.querySelector('img')).toBeNull();
    expect(found.querySelector('svg path')).not.toBeNull();
    // Emoji need an emoji font; without one they show as an empty box.
    expect(found.textContent).not.toMatch(/\p{Extended_Pictographic}/u);
  });
});
