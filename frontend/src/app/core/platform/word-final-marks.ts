import { EnvironmentProviders, Renderer2, RendererFactory2, RendererType2, makeEnvironmentProviders } from '@angular/core';
import { ɵDomRendererFactory2 as DomRendererFactory2 } from '@angular/platform-browser';

/**
 * WebKit (the desktop window's engine) moves a whole Arabic word by the
 * vertical offset of its leftmost glyph. In a word that ends with a mark
 * (tanween, sukun, a final shadda, ...) that glyph is the mark, and the word
 * is drawn raised above its line by the mark's height. A zero-width
 * non-joiner after a word-final mark becomes the leftmost glyph instead: it
 * has no offset, joins nothing and draws nothing, so the word sits on its
 * line with its mark in place.
 */

/** Arabic marks: the harakat, tanween, shadda, sukun, the small high signs and the superscript alef. */
const MARK = '\u0610-\u061A\u064B-\u065F\u0670\u06D6-\u06DC\u06DF-\u06E4\u06E7\u06E8\u06EA-\u06ED';
/** A mark that ends a word: no other mark, Arabic letter or non-joiner follows it. */
const WORD_FINAL_MARK = new RegExp(`([${MARK}])(?![${MARK}\\u0600-\\u06FF\\u0750-\\u077F\\u08A0-\\u08FF\\uFB50-\\uFDFF\\uFE70-\\uFEFF\\u200C])`, 'g');
const ANY_MARK = new RegExp(`[${MARK}]`);
const NON_JOINER = '\u200C';

/** The text with a zero-width non-joiner after each word-final Arabic mark (the same text when there is none). */
export function withWordFinalMarksKept(text: string): string {
  return ANY_MARK.test(text) ? text.replace(WORD_FINAL_MARK, `$1${NON_JOINER}`) : text;
}

/** The engine that draws such words raised: WebKit (the desktop window's), not Blink or Gecko. */
export function raisesWordFinalMarks(userAgent: string): boolean {
  return /AppleWebKit\//.test(userAgent) && !/(Chrome|Chromium|CriOS|Edg)\//.test(userAgent);
}

/** What the page draws as text besides text nodes: placeholders (tooltips are the toolkit's, drawn on the line). */
const TEXT_ATTRIBUTES = new Set(['placeholder']);
const TEXT_PROPERTIES = new Set(['placeholder', 'textContent', 'innerText']);

const kept = (value: unknown): unknown => (typeof value === 'string' ? withWordFinalMarksKept(value) : value);

/** Makes the renderer write every text, interpolation and placeholder with its word-final marks kept on the line. */
export function keepWordFinalMarks(renderer: Renderer2): Renderer2 {
  const { createText, setValue, setAttribute, setProperty } = renderer;
  renderer.createText = (value) => createText.call(renderer, withWordFinalMarksKept(value));
  renderer.setValue = (node, value) => setValue.call(renderer, node, withWordFinalMarksKept(value));
  renderer.setAttribute = (el, name, value, namespace) =>
    setAttribute.call(renderer, el, name, TEXT_ATTRIBUTES.has(name) ? withWordFinalMarksKept(value) : value, namespace);
  renderer.setProperty = (el, name, value) => setProperty.call(renderer, el, name, TEXT_PROPERTIES.has(name) ? kept(value) : value);
  return renderer;
}

/** The page's renderers, each made to keep word-final marks on the line once. */
class WordFinalMarksRendererFactory implements RendererFactory2 {
  private readonly kept = new WeakSet<Renderer2>();

  constructor(private readonly dom: RendererFactory2) {}

  createRenderer(host: unknown, type: RendererType2 | null): Renderer2 {
    const renderer = this.dom.createRenderer(host, type);
    if (!this.kept.has(renderer)) this.kept.add(keepWordFinalMarks(renderer));
    return renderer;
  }

  begin(): void {
    this.dom.begin?.();
  }

  end(): void {
    this.dom.end?.();
  }

  whenRenderingDone(): Promise<unknown> {
    return this.dom.whenRenderingDone?.() ?? Promise.resolve();
  }
}

/**
 * Where the engine draws words that end with a mark raised, the page's
 * text is written with the marks kept on the line: at the renderer, so
 * every template text and binding is mended once, as it is written.
 */
export function provideWordFinalMarks(userAgent: string): EnvironmentProviders {
  return makeEnvironmentProviders(raisesWordFinalMarks(userAgent)
    ? [{ provide: RendererFactory2, useFactory: (dom: RendererFactory2) => new WordFinalMarksRendererFactory(dom), deps: [DomRendererFactory2] }]
    : []);
}
