import { DOCUMENT } from '@angular/common';
import { Injectable, effect, inject } from '@angular/core';
import { DevicePreferences, FontSize } from '../core/settings/device-preferences';
import { findTheme } from '../core/settings/themes';

const FONT_PX: Record<FontSize, string> = { sm: '14.5px', base: '16px', lg: '18px', xl: '20.5px' };

/** Puts this device's display preferences on the document: theme, font size, density and clear vision. */
@Injectable({ providedIn: 'root' })
export class DisplayEffects {
  private readonly doc = inject(DOCUMENT);
  private readonly prefs = inject(DevicePreferences);
  private started = false;

  start(): void {
    if (this.started) return;
    this.started = true;
    effect(() => {
      const theme = findTheme(this.prefs.theme());
      const root = this.doc.documentElement;
      if (theme) {
        root.setAttribute('data-theme', theme.id);
        this.doc.querySelector('meta[name="theme-color"]')?.setAttribute('content', theme.group === 'dark' ? theme.swatches[0] : theme.swatches[2]);
      }
      root.style.fontSize = FONT_PX[this.prefs.fontSize()];
      this.doc.body.classList.toggle('density-compact', this.prefs.densityMode() === 'compact');
      this.doc.body.classList.toggle('clear-vision-mode', this.prefs.clearVisionMode());
    });
  }
}
