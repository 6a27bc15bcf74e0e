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
