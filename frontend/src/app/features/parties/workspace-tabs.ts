import { computed, inject, signal } from '@angular/core';
import { toSignal } from '@angular/core/rxjs-interop';
import { ActivatedRoute, Router } from '@angular/router';
import { AuthService } from '../../core/session/auth.service';

export interface WorkspaceTab {
  id: string;
  label: string;
  permission: string;
}

/** The tab the address asks for: an unknown one is the first tab ("directory"), one the user may not see the first visible. */
export function activeTab(tabs: readonly WorkspaceTab[], visible: readonly WorkspaceTab[], asked: string | null): string {
  const wanted = tabs.find((t) => t.id === asked)?.id ?? tabs[0].id;
  return visible.some((t) => t.id === wanted) ? wanted : visible[0]?.id ?? tabs[0].id;
}

/** The query after choosing a tab: `tab` left out for the first one. */
export function tabQuery(tabs: readonly WorkspaceTab[], id: string): { tab: string | null } {
  return { tab: id === tabs[0].id ? null : id };
}

/** What both workspaces do with their tabs: the visible ones, the active one from the address, each loaded on first display. */
export abstract class TabbedWorkspace {
  private readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  private readonly auth = inject(AuthService);
  private readonly query = toSignal(this.route.queryParamMap, { requireSync: true });
  private readonly opened = signal<ReadonlySet<string>>(new Set());

  constructor(private readonly tabs: readonly WorkspaceTab[]) {}

  protected readonly visible = computed(() => {
    this.auth.currentUser();
    return this.tabs.filter((t) => this.auth.can(t.permission));
  });
  protected readonly tab = computed(() => activeTab(this.tabs, this.visible(), this.query().get('tab')));
  protected readonly seen = computed(() => new Set([...this.opened(), this.tab()]));

  /** Shows the tab (the address replaced, not pushed); `extra` sets or clears other query parameters with it. */
  protected choose(id: string, extra: Record<string, string | null> = {}): void {
    this.opened.update((s) => new Set([...s, this.tab()]));
    void this.router.navigate([], { relativeTo: this.route, queryParams: { ...tabQuery(this.tabs, id), ...extra }, queryParamsHandling: 'merge', replaceUrl: true });
  }
}
