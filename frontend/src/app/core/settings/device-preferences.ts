import { Injectable, computed, inject, signal } from '@angular/core';
import { DEFAULT_THEME, THEME_KEY, findTheme } from './themes';
import { LOCAL_STORE } from '../storage/store-tokens';
import { KeyValueStore, isUsable } from '../storage/web-storage';

export type PosInterface = 'standard' | 'supermarket';
export type SidebarPosition = 'right' | 'left';
export type FontSize = 'sm' | 'base' | 'lg' | 'xl';
export type DensityMode = 'comfortable' | 'compact';

export const FONT_SIZES: readonly FontSize[] = ['sm', 'base', 'lg', 'xl'];
const FONT_CYCLE: readonly FontSize[] = ['base', 'lg', 'xl', 'sm'];

/** This device's preferred till ("standard" unless "supermarket" is stored). */
export function posInterface(store: KeyValueStore): PosInterface {
  return store.get('posInterface') === 'supermarket' ? 'supermarket' : 'standard';
}

export function readEnum<T extends string>(store: KeyValueStore, key: string, allowed: readonly T[], fallback: T): T {
  const v = store.get(key);
  return v !== null && (allowed as readonly string[]).includes(v) ? (v as T) : fallback;
}

export function readFlag(store: KeyValueStore, key: string, fallback: boolean): boolean {
  const v = store.get(key);
  return v === 'true' ? true : v === 'false' ? false : fallback;
}

/** Keys of an older layout of these preferences, removed at start. */
const RETIRED_KEYS = ['sidebarStyle', 'sidebarStyleMigratedToLight', 'posDarkMode'];

/** Display and till preferences of this device; every change is written at once. */
@Injectable({ providedIn: 'root' })
export class DevicePreferences {
  private readonly store = inject(LOCAL_STORE);

  readonly sidebarPosition = signal<SidebarPosition>('right');
  readonly theme = signal(DEFAULT_THEME);
  readonly fontSize = signal<FontSize>('base');
  readonly densityMode = signal<DensityMode>('comfortable');
  readonly posInterface = signal<PosInterface>('standard');
  readonly showRecentOperations = signal(true);
  readonly clearVisionMode = signal(false);
  readonly autoFlow = signal(false);
  readonly isDark = computed(() => findTheme(this.theme())?.group === 'dark');

  constructor() {
    const s = this.store;
    if (!isUsable(s)) {
      console.warn('LocalStorage not available');
      return;
    }
    for (const key of RETIRED_KEYS) s.remove(key);
    this.sidebarPosition.set(readEnum(s, 'sidebarPosition', ['right', 'left'], 'right'));
    const theme = s.get(THEME_KEY);
    if (findTheme(theme)) this.theme.set(theme!);
    this.fontSize.set(readEnum(s, 'fontSize', FONT_SIZES, 'base'));
    this.densityMode.set(readEnum(s, 'densityMode', ['comfortable', 'compact'], 'comfortable'));
    this.posInterface.set(posInterface(s));
    this.showRecentOperations.set(readFlag(s, 'showRecentOperations', true));
    this.clearVisionMode.set(readFlag(s, 'clearVisionMode', false));
    this.autoFlow.set(readFlag(s, 'pos_auto_flow', false));
  }

  /** Sets a theme of the table; any other id is ignored. */
  setTheme(id: string): boolean {
    if (!findTheme(id)) return false;
    this.theme.set(id);
    this.store.set(THEME_KEY, id);
    return true;
  }

  setSidebarPosition(side: SidebarPosition): void {
    this.sidebarPosition.set(side);
    this.store.set('sidebarPosition', side);
  }

  setFontSize(size: FontSize): void {
    this.fontSize.set(size);
    this.store.set('fontSize', size);
  }

  setDensityMode(mode: DensityMode): void {
    this.densityMode.set(mode);
    this.store.set('densityMode', mode);
  }

  setPosInterface(mode: PosInterface): void {
    this.posInterface.set(mode);
    this.store.set('posInterface', mode);
  }

  setShowRecentOperations(on: boolean): void {
    this.showRecentOperations.set(on);
    this.store.set('showRecentOperations', String(on));
  }

  setClearVisionMode(on: boolean): void {
    this.clearVisionMode.set(on);
    this.store.set('clearVisionMode', String(on));
  }

  toggleAutoFlow(): boolean {
    const next = !this.autoFlow();
    this.autoFlow.set(next);
    this.store.set('pos_auto_flow', String(next));
    return next;
  }

  toggleClearVisionMode(): void {
    this.setClearVisionMode(!this.clearVisionMode());
  }

  toggleDensityMode(): void {
    this.setDensityMode(this.densityMode() === 'compact' ? 'comfortable' : 'compact');
  }

  increaseFontSize(): void {
    const i = FONT_SIZES.indexOf(this.fontSize());
    this.setFontSize(FONT_SIZES[Math.min(FONT_SIZES.length - 1, i + 1)]);
  }

  decreaseFontSize(): void {
    const i = FONT_SIZES.indexOf(this.fontSize());
    this.setFontSize(FONT_SIZES[Math.max(0, i - 1)]);
  }

  cycleFontSize(): void {
    const i = FONT_CYCLE.indexOf(this.fontSize());
    this.setFontSize(FONT_CYCLE[(i + 1) % FONT_CYCLE.length]);
  }
}
