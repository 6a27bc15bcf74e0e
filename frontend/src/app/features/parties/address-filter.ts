import { computed, inject } from '@angular/core';
import { toSignal } from '@angular/core/rxjs-interop';
import { ActivatedRoute, Router } from '@angular/router';
import { PartyFilter, PartyKind, filterFromQuery, filterToQuery } from './party-filter';

const TYPING_PAUSE_MS = 250;

/** A directory's filter bar kept in the address (create it where injection works: a field of a component). */
export class AddressFilter {
  private readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  private readonly query = toSignal(this.route.queryParamMap, { requireSync: true });
  private typing: ReturnType<typeof setTimeout> | null = null;
  readonly filter = computed(() => {
    const q = this.query();
    return filterFromQuery(Object.fromEntries(q.keys.map((k) => [k, q.get(k)])), this.kind);
  });

  constructor(private readonly kind: PartyKind) {}

  /** Rewrites the address with the changed fields, replacing the history entry. */
  patch(changes: Partial<PartyFilter>): void {
    void this.router.navigate([], { relativeTo: this.route, queryParams: filterToQuery({ ...this.filter(), ...changes }), queryParamsHandling: 'merge', replaceUrl: true });
  }

  /** The typed text, once typing pauses. */
  type(text: string): void {
    if (this.typing) clearTimeout(this.typing);
    this.typing = setTimeout(() => this.patch({ q: text }), TYPING_PAUSE_MS);
  }
}

export { askToLeave } from '../../shared/form/leave-question';
