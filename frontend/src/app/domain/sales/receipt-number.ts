/**
 * The local receipt number of a sale saved on the device: "INV-<year>-<device
 * code>-<counter>". The counter is read, incremented and written under one
 * Web Lock, so two tabs or windows of the device never issue one number
 * twice. A write that fails (storage full or refused) is reported and the
 * counter kept in memory, so the next number still moves on.
 */

const DEVICE_CODE_KEY = 'kesto_invoice_device_code';
const COUNTER_PREFIX = 'kesto_invoice_seq_';
const LOCK_NAME = 'kesto_invoice_seq';
const CODE_LETTERS = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';

/** Storage whose write says whether it kept the value. */
export interface CounterStore {
  get(key: string): string | null;
  /** false when the value was not kept. */
  set(key: string, value: string): boolean;
}

export interface LockManagerLike {
  request<T>(name: string, callback: () => Promise<T> | T): Promise<T>;
}

export function browserCounterStore(): CounterStore {
  return {
    get: (key) => {
      try {
        return globalThis.localStorage?.getItem(key) ?? null;
      } catch {
        return null;
      }
    },
    set: (key, value) => {
      try {
        globalThis.localStorage.setItem(key, value);
        return globalThis.localStorage.getItem(key) === value;
      } catch {
        return false;
      }
    },
  };
}

export function browserLocks(): LockManagerLike | null {
  const locks = (globalThis.navigator as Navigator | undefined)?.locks;
  return locks ? { request: (name, cb) => locks.request(name, () => cb()) as Promise<never> } : null;
}

export class LocalReceiptNumbers {
  /** Counters this page has issued, per year: the floor when storage does not keep them. */
  private readonly issued = new Map<string, number>();

  constructor(
    private readonly store: CounterStore,
    private readonly locks: LockManagerLike | null,
    private readonly random: () => number = Math.random,
    private readonly onWriteFailure: (key: string) => void = (key) => console.error('تعذّر حفظ عدّاد الفواتير المحلية', key),
  ) {}

  deviceCode(): string {
    const kept = this.store.get(DEVICE_CODE_KEY);
    if (kept && /^[A-Z0-9]{4}$/.test(kept)) return kept;
    let code = '';
    for (let i = 0; i < 4; i++) code += CODE_LETTERS[Math.floor(this.random() * CODE_LETTERS.length)];
    return this.store.set(DEVICE_CODE_KEY, code) ? code : 'XXXX';
  }

  /** The next number for `year` (the shop's year). */
  async next(year: string): Promise<string> {
    const take = () => this.take(year);
    const counter = this.locks ? await this.locks.request(LOCK_NAME, take) : take();
    return `INV-${year}-${this.deviceCode()}-${String(counter).padStart(6, '0')}`;
  }

  private take(year: string): number {
    const key = COUNTER_PREFIX + year;
    const stored = Number.parseInt(this.store.get(key) ?? '', 10);
    const next = Math.max(Number.isFinite(stored) ? stored : 0, this.issued.get(year) ?? 0) + 1;
    this.issued.set(year, next);
    if (!this.store.set(key, String(next))) this.onWriteFailure(key);
    return next;
  }
}
