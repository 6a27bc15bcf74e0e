/** Keys further apart than this start a new code: a person types slower than a scanner. */
export const SCAN_GAP_MS = 70;

/**
 * Collects a barcode scanner's fast keystrokes: a key more than 70 ms after
 * the previous one starts afresh, printable keys without Ctrl, Alt or Meta
 * are kept, and Enter after three or more answers the code.
 */
export class ScanBuffer {
  private text = '';
  private last = -Infinity;

  /** The code the key completes, or null. */
  key(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'metaKey'>, now: number): string | null {
    if (now - this.last > SCAN_GAP_MS) this.text = '';
    this.last = now;
    if (event.key === 'Enter') {
      const code = this.text;
      this.text = '';
      return code.length >= 3 ? code : null;
    }
    if (event.key.length === 1 && !event.ctrlKey && !event.altKey && !event.metaKey) this.text += event.key;
    return null;
  }

  clear(): void {
    this.text = '';
  }
}
