import { prepareContent, SHEKEL_FONT } from './arabic-text';
import { reorderPages } from './inline-order';
import { SHEKEL_FONT_BASE64 } from './shekel-font';

/** A document definition of the PDF generator. */
export type DocDefinition = Record<string, unknown>;

/** What the engine uses of the PDF generator. */
export interface PdfGenerator {
  createPdf(definition: DocDefinition): { getBuffer(): Promise<Uint8Array>; getStream(): Promise<object> };
  addVirtualFileSystem(files: Record<string, string>): void;
  addFonts(fonts: Record<string, Record<string, string>>): void;
}

export type FontFamily = 'amiri' | 'tajawal';
/** A font family's files: file names to Base64 data. */
export type FontFiles = Record<string, string>;

export const FONT_FETCH_FAILED = 'تعذّر جلب خطّ الطباعة';
export const A4_FONT = 'Amiri';
export const THERMAL_FONT = 'Tajawal';

export class FontFetchError extends Error {
  constructor(status: number) {
    super(`${FONT_FETCH_FAILED} (${status})`);
  }
}

export interface BuildOptions {
  /** Off only to measure what the reordering costs. */
  reorder?: boolean;
}

function family(regular: string, bold: string): Record<string, string> {
  return { normal: regular, bold, italics: regular, bolditalics: bold };
}

/**
 * The PDF generator with the document fonts, loaded together on the first
 * document and kept; a failed load is forgotten so that the next document
 * tries again. Every text is prepared and every laid-out line with Arabic is
 * put in reading order before it is drawn.
 */
export class PdfEngine {
  private loading: Promise<PdfGenerator> | null = null;
  private queue: Promise<unknown> = Promise.resolve();
  private reordering = true;

  constructor(
    private readonly loadGenerator: () => Promise<PdfGenerator>,
    private readonly loadFonts: (family: FontFamily) => Promise<FontFiles>,
  ) {}

  ready(): Promise<PdfGenerator> {
    this.loading ??= this.load().catch((error) => {
      this.loading = null;
      throw error;
    });
    return this.loading;
  }

  private async load(): Promise<PdfGenerator> {
    const [generator, amiri, tajawal] = await Promise.all([this.loadGenerator(), this.loadFonts('amiri'), this.loadFonts('tajawal')]);
    generator.addVirtualFileSystem({ ...amiri, ...tajawal, 'Shekel.ttf': SHEKEL_FONT_BASE64 });
    generator.addFonts({
      [A4_FONT]: family('Amiri-Regular.ttf', 'Amiri-Bold.ttf'),
      [THERMAL_FONT]: family('Tajawal-Regular.ttf', 'Tajawal-Bold.ttf'),
      [SHEKEL_FONT]: family('Shekel.ttf', 'Shekel.ttf'),
    });
    await this.hookLayout(generator);
    return generator;
  }

  /**
   * The generator hands its laid-out pages to its document just before
   * drawing them; a setter on the document's class catches them there.
   */
  private async hookLayout(generator: PdfGenerator): Promise<void> {
    const sample = await generator.createPdf({ content: [], defaultStyle: { font: A4_FONT } }).getStream();
    const proto = Object.getPrototypeOf(sample) as object;
    if (Object.getOwnPropertyDescriptor(proto, '_pdfMakePages')) return;
    // eslint-disable-next-line @typescript-eslint/no-this-alias
    const engine = this;
    Object.defineProperty(proto, '_pdfMakePages', {
      configurable: true,
      get(this: { _laidPages?: unknown }) { return this._laidPages; },
      set(this: { _laidPages?: unknown }, pages: unknown) {
        if (engine.reordering && Array.isArray(pages)) reorderPages(pages);
        this._laidPages = pages;
      },
    });
  }

  /** The PDF of a document definition; documents are built one at a time. */
  build(definition: DocDefinition, options: BuildOptions = {}): Promise<Uint8Array> {
    const run = this.queue.then(async () => {
      const generator = await this.ready();
      const prepared = options.reorder === false ? definition : this.prepare(definition);
      this.reordering = options.reorder !== false;
      try {
        return await generator.createPdf(prepared).getBuffer();
      } finally {
        this.reordering = true;
      }
    });
    this.queue = run.catch(() => undefined);
    return run;
  }

  private prepare(definition: DocDefinition): DocDefinition {
    const out: DocDefinition = { ...definition, content: prepareContent(definition['content']) };
    for (const key of ['header', 'footer', 'background'] as const) {
      const part = definition[key];
      if (typeof part === 'function') out[key] = (...args: unknown[]) => prepareContent((part as (...a: unknown[]) => unknown)(...args));
      else if (part) out[key] = prepareContent(part);
    }
    return out;
  }
}
