import { ComponentType } from '@angular/cdk/portal';
import { InjectionToken } from '@angular/core';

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

/**
 * Loads the chat and its share window on first use. Provided at the top of the application,
 * so the chat, which uses the launcher, is not imported by it.
 */
export interface ChatLoader {
  chat(): Promise<LoadedChat>;
  shareModal(): Promise<ComponentType<unknown>>;
}

export const CHAT_LOADER = new InjectionToken<ChatLoader>('CHAT_LOADER');
