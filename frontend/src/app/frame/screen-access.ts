import { InjectionToken } from '@angular/core';
import { Feature } from '../core/settings/store-settings.service';

/** The permission and feature the screen at a path (without query) needs, as its route checks them. */
export type ScreenAccess = (path: string) => { permission?: string | string[]; feature?: Feature } | undefined;

/**
 * The screens' access, read from the screen list. Provided with the routes,
 * so that the navigation does not import the list that loads every screen.
 */
export const SCREEN_ACCESS = new InjectionToken<ScreenAccess>('SCREEN_ACCESS');
