import { computed, inject, signal } from '@angular/core';
import { toSignal } from '@angular/core/rxjs-interop';
import { ActivatedRoute, Router } from '@angular/router';
import { AuthService } from '../../core/session/auth.service';

export interface WorkspaceTab {
  id: string;
  label: string;
  /** Any one of these lets the user see the tab. */
  permission: string | readonly string[];
  /** A further condition (a shop setting); the tab is hidden while it answers false. */
  shownWhen?: () => boolean;
}

/** The tab the address asks for: an unknown one is the first tab, one the user may not see the first visible. */
export function activeTab(tabs: readonly WorkspaceTab[], visible: readonly WorkspaceTab[], asked: string | null): string {
  const wanted = tabs.find((t) => t.id === asked)?.id ?? tabs[0].id;
  return visible.some((t) => t.id === wanted) ? wanted : visible[0]?.id ?? tabs[0].id;
}

/** The query after choosing a tab: `tab` left out for the first one, and the parameters the new tab does not keep cleared. */
export function tabQuery(tabs: readonly WorkspaceTab[], id: string, cleared: readonly string[] = []): Record<string, string | null> {
  return { tab: id === tabs[0].id ? null : id, ...Object.fromEntries(cleared.map((k) => [k, null])) };
}

/** What a tabbed workspace does: the visible tabs, the active one from the address (`tab`), each loaded on first display. */
export abstract class TabbedWorkspace {
  private readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  private readonly auth = inject(AuthService);
  protected readonly query = toSignal(this.route.queryParamMap, { requireSync: true });
  private readonly opened = signal<ReadonlySet<string>>(new Set());

  constructor(private readonly tabs: readonly WorkspaceTab[]) {}

  protected readonly visible = computed(() => {
    this.auth.currentUser();
    return this.tabs.filter((t) => this.auth.can(t.permission) && (t.shownWhen?.() ?? true));
  });
  protected readonly tab = computed(() => activeTab(this.tabs, this.visible(), this.query().get('tab')));
  protected readonly seen = computed(() => new Set([...this.opened(), this.tab()]));

  /** Query parameters that belong to some tabs only: cleared when another tab is chosen. */
  protected clearedOnSwitch(_to: string): readonly string[] {
    return [];
  }

  /** Shows the tab (the address replaced, not pushed); `extra` sets or clears other query parameters with it. */
  protected choose(id: string, extra: Record<string, string | null> = {}): void {
    this.opened.update((s) => new Set([...s, this.tab()]));
    void this.router.navigate([], { relativeTo: this.route, queryParams: { ...tabQuery(this.tabs, id, this.clearedOnSwitch(id)), ...extra }, queryParamsHandling: 'merge', replaceUrl: true });
  }
}
