import { Signal } from '@angular/core';
import { QueryState } from '../../shared/list/query-state';
import { PartyFilter, PartyKind, filterFromQuery, filterToQuery } from '../../domain/parties/party-filter';

/** A directory's filter bar kept in the address (create it where injection works: a field of a component). */
export class AddressFilter {
  private readonly state: QueryState<PartyFilter>;
  readonly filter: Signal<PartyFilter>;

  constructor(kind: PartyKind) {
    this.state = new QueryState({ read: (q) => filterFromQuery(q, kind), write: filterToQuery });
    this.filter = this.state.value;
  }

  /** Rewrites the address with the changed fields, replacing the history entry. */
  patch(changes: Partial<PartyFilter>): void {
    this.state.patch(changes);
  }

  /** The typed text, once typing pauses. */
  type(text: string): void {
    this.state.type({ q: text });
  }
}

export { askToLeave } from '../../shared/form/leave-question';
