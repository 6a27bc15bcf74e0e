/** How long after the last keystroke the server is asked. */
export const SEARCH_DELAY_MS = 250;

/**
 * The server half of the till's client search: 250 ms after the last
 * change, only for a text of two characters or more that differs from the
 * last one sent; an answer for a text no longer in the box is dropped.
 */
export class ServerClientSearch<T> {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastSent: string | null = null;
  private ticket = 0;
  private current = '';

  constructor(
    private readonly ask: (text: string) => Promise<T[]>,
    private readonly answer: (rows: T[]) => void,
  ) {}

  typed(raw: string): void {
    const text = raw.trim();
    this.current = text;
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => void this.run(text), SEARCH_DELAY_MS);
  }

  stop(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.ticket++;
  }

  private async run(text: string): Promise<void> {
    this.timer = null;
    if (text === this.lastSent) return;
    this.lastSent = text;
    const ticket = ++this.ticket;
    if (text.length < 2) return this.answer([]);
    let rows: T[];
    try {
      rows = await this.ask(text);
    } catch {
      rows = [];
    }
    if (ticket === this.ticket && text === this.current) this.answer(rows);
  }
}
