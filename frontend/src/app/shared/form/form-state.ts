import { Signal, WritableSignal, computed, signal } from '@angular/core';

/**
 * A form's values and what the user changed since they were loaded: the
 * form as a whole is dirty while any field differs, and each field can show
 * its own mark. Saving (or loading anew) makes the current values the clean ones.
 */
export class FormState<T extends object> {
  private readonly current: WritableSignal<T>;
  private readonly clean: WritableSignal<T>;
  private left = false;

  constructor(start: T) {
    this.current = signal(start);
    this.clean = signal(start);
    this.value = this.current.asReadonly();
  }

  readonly value: Signal<T>;
  /** The fields whose value differs from the clean one. */
  readonly changed = computed(() => {
    const now = this.current() as Record<string, unknown>;
    const was = this.clean() as Record<string, unknown>;
    return new Set(Object.keys({ ...was, ...now }).filter((k) => !same(now[k], was[k])));
  });
  readonly dirty = computed(() => this.changed().size > 0);

  isDirty(key: keyof T): boolean {
    return this.changed().has(key as string);
  }

  set<K extends keyof T>(key: K, value: T[K]): void {
    this.current.update((v) => ({ ...v, [key]: value }));
  }

  patch(values: Partial<T>): void {
    this.current.update((v) => ({ ...v, ...values }));
  }

  /** New values loaded (from the server, a draft): they are the clean ones. */
  reset(values: T): void {
    this.current.set(values);
    this.clean.set(values);
    this.left = false;
  }

  /** The values were saved: nothing is left to lose. */
  markSaved(): void {
    this.clean.set(this.current());
    this.left = true;
  }

  /** Whether leaving loses nothing (saved, or nothing changed). */
  safeToLeave(): boolean {
    return this.left || !this.dirty();
  }
}

function same(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  return JSON.stringify(a) === JSON.stringify(b);
}
