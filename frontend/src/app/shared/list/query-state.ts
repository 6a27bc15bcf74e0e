import { DestroyRef, Signal, computed, inject } from '@angular/core';
import { toSignal } from '@angular/core/rxjs-interop';
import { ActivatedRoute, Router } from '@angular/router';

/** How a list's filter reads from and writes to the address's query (a null or empty value leaves the key out). */
export interface QueryCodec<F> {
  read(query: Readonly<Record<string, string>>): F;
  write(filter: F): Record<string, string | null>;
}

export const TYPING_PAUSE_MS = 250;

/**
 * A list's filter kept in the address, so a reload, a shared link or the
 * back button shows the same list. Create it where injection works (a
 * component's field). Typed text is written once typing pauses.
 */
export class QueryState<F> {
  private readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  private readonly query = toSignal(this.route.queryParamMap, { requireSync: true });
  private typing: ReturnType<typeof setTimeout> | null = null;
  private typed: Partial<F> = {};

  readonly value: Signal<F> = computed(() => {
    const q = this.query();
    return this.codec.read(Object.fromEntries(q.keys.map((k) => [k, q.get(k) ?? ''])));
  });

  constructor(private readonly codec: QueryCodec<F>, private readonly pauseMs = TYPING_PAUSE_MS) {
    // Text still waiting when its screen goes is dropped: written then, it would bring the user back to the list they left.
    inject(DestroyRef).onDestroy(() => this.cancelTyping());
  }

  /** Rewrites the address with the changed fields, replacing the history entry. */
  patch(changes: Partial<F>): void {
    this.cancelTyping();
    const next = { ...this.value(), ...this.typed, ...changes };
    this.typed = {};
    const written = this.codec.write(next);
    const query = Object.fromEntries(Object.entries(written).map(([k, v]) => [k, v === '' ? null : v]));
    void this.router.navigate([], { relativeTo: this.route, queryParams: query, queryParamsHandling: 'merge', replaceUrl: true });
  }

  /** A typed change (search text): written when typing pauses; a patch before then takes it along. */
  type(changes: Partial<F>): void {
    this.cancelTyping();
    this.typed = { ...this.typed, ...changes };
    this.typing = setTimeout(() => this.patch({}), this.pauseMs);
  }

  private cancelTyping(): void {
    if (this.typing) clearTimeout(this.typing);
    this.typing = null;
  }
}
