import { afterEach, describe, expect, it } from 'vitest';
import { keepWordFinalMarksOnTheLine, raisesWordFinalMarks, withWordFinalMarksKept } from './word-final-marks';

const ZWNJ = '\u200C';

describe('word-final Arabic marks', () => {
  it.each<[string, string]>([
    ['الدفع نقداً', `الدفع نقداً${ZWNJ}`],
    ['اكتب اسماً جديداً...', `اكتب اسماً${ZWNJ} جديداً${ZWNJ}...`],
    ['قُلْ', `قُلْ${ZWNJ}`],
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
    expect(raisesWordFinalMarks('Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15')).toBe(true);
    expect(raisesWordFinalMarks('Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36')).toBe(false);
    expect(raisesWordFinalMarks('Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0')).toBe(false);
  });

  describe('on a page', () => {
    let stop = () => undefined as void;
    afterEach(() => {
      stop();
      document.body.innerHTML = '';
    });

    it('mends the text there, what is written later and placeholders', async () => {
      document.body.innerHTML = '<h2>الدفع نقداً</h2><input placeholder="اسماً جديداً" />';
      stop = keepWordFinalMarksOnTheLine(document);
      expect(document.querySelector('h2')!.textContent).toBe(`الدفع نقداً${ZWNJ}`);
      expect(document.querySelector('input')!.placeholder).toBe(`اسماً${ZWNJ} جديداً${ZWNJ}`);
      const p = document.createElement('p');
      p.textContent = 'أضف صنفاً';
      document.body.append(p);
      document.querySelector('h2')!.firstChild!.nodeValue = 'المبلغ كاملاً';
      await Promise.resolve();
      expect(p.textContent).toBe(`أضف صنفاً${ZWNJ}`);
      expect(document.querySelector('h2')!.textContent).toBe(`المبلغ كاملاً${ZWNJ}`);
    });
  });
});
