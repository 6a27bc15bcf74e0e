/** What the launcher asks of the chat once it is loaded. */
export interface LoadedChat {
  start(): void;
  readonly rooms: {
    selectRoom(id: string): Promise<void>;
    openEntityThread(type: string, id: string, options: { title?: string; navigateToFull?: boolean; openDrawer?: boolean }): Promise<boolean>;
  };
  readonly support: { selectSupportThread(id: string): Promise<void> };
  readonly company: { selectCompanyRoom(id: string): Promise<void> };
}
