import { ChangeDetectionStrategy, Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it } from 'vitest';
import { provideWordFinalMarks, raisesWordFinalMarks, withWordFinalMarksKept } from './word-final-marks';

const ZWNJ = '\u200C';
const WEBKIT = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15';
const BLINK = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36';

describe('word-final Arabic marks', () => {
  it.each<[string, string]>([
    ['الدفع نقداً', `الدفع نقداً${ZWNJ}`],
    ['اكتب اسماً جديداً...', `اكتب اسماً${ZWNJ} جديداً${ZWNJ}...`],
    ['قُلْ', `قُلْ${ZWNJ}`],
    ['عدوّ', `عدوّ${ZWNJ}`],
    // A mark inside a word, or followed by another mark, a letter or Arabic punctuation, is left alone.
    ['محمّد', 'محمّد'],
    ['شدّةً', `شدّةً${ZWNJ}`],
    ['حالياً؟', 'حالياً؟'],
    ['بلا علامات', 'بلا علامات'],
    // Mended once: a second pass adds nothing.
    [`نقداً${ZWNJ}`, `نقداً${ZWNJ}`],
  ])('%s', (text, mended) => {
    expect(withWordFinalMarksKept(text)).toBe(mended);
    expect(withWordFinalMarksKept(mended)).toBe(mended);
  });

  it('is for WebKit only, not Blink or Gecko', () => {
    expect(raisesWordFinalMarks(WEBKIT)).toBe(true);
    expect(raisesWordFinalMarks(BLINK)).toBe(false);
    expect(raisesWordFinalMarks('Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0')).toBe(false);
  });

  @Component({
    selector: 'app-marks-sample',
    template: `
      <h2>الدفع نقداً</h2>
      <p data-id="bound">{{ text() }}</p>
      <input data-id="static" placeholder="اكتب اسماً جديداً" />
      <input data-id="placeholder" [placeholder]="text()" />
      <input data-id="typed" [value]="text()" />
      <span data-id="title" [attr.title]="text()"></span>
    `,
    changeDetection: ChangeDetectionStrategy.OnPush,
  })
  class Sample {
    readonly text = signal('أضف صنفاً');
  }

  function render(userAgent: string) {
    TestBed.configureTestingModule({ providers: [provideWordFinalMarks(userAgent)] });
    const fixture = TestBed.createComponent(Sample);
    fixture.detectChanges();
    const el = fixture.nativeElement as HTMLElement;
    const at = <T extends Element>(id: string) => el.querySelector<T>(`[data-id="${id}"]`)!;
    return { fixture, el, at };
  }

  it('in WebKit, the page writes its texts, bindings and placeholders with the marks kept on the line, and leaves values alone', () => {
    const { fixture, el, at } = render(WEBKIT);
    expect(el.querySelector('h2')!.textContent).toBe(`الدفع نقداً${ZWNJ}`);
    expect(at('bound').textContent).toBe(`أضف صنفاً${ZWNJ}`);
    expect(at<HTMLInputElement>('static').placeholder).toBe(`اكتب اسماً${ZWNJ} جديداً${ZWNJ}`);
    expect(at<HTMLInputElement>('placeholder').placeholder).toBe(`أضف صنفاً${ZWNJ}`);
    // What the cashier types or the page sends keeps its own letters.
    expect(at<HTMLInputElement>('typed').value).toBe('أضف صنفاً');
    expect(at('title').getAttribute('title')).toBe('أضف صنفاً');
    fixture.componentInstance.text.set('المبلغ كاملاً');
    fixture.detectChanges();
    expect(at('bound').textContent).toBe(`المبلغ كاملاً${ZWNJ}`);
  });

  it('elsewhere, the page writes its texts as they are', () => {
    const { el, at } = render(BLINK);
    expect(el.querySelector('h2')!.textContent).toBe('الدفع نقداً');
    expect(at('bound').textContent).toBe('أضف صنفاً');
  });
});
