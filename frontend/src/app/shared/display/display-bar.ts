import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { DevicePreferences, FontSize } from '../../core/settings/device-preferences';
import { Icon } from '../icon/icon';
import { THEMES } from '../../core/settings/themes';

const SIZE_LABELS: Record<FontSize, string> = { sm: 'صغير (90%)', base: 'افتراضي (100%)', lg: 'كبير (115%)', xl: 'أكبر (130%)' };

/** The theme chooser: light and dark themes, the current one pressed and ticked. */
@Component({
  selector: 'app-theme-picker',
  template: `
    @for (grp of groups; track grp.label) {
      <p class="tp__group">{{ grp.label }}</p>
      <div class="tp__grid">
        @for (t of grp.themes; track t.id) {
          <button type="button" class="tp__theme" [attr.aria-pressed]="prefs.theme() === t.id" [attr.data-theme-id]="t.id" (click)="prefs.setTheme(t.id)">
            <span class="tp__sw">@for (c of t.swatches; track $index) { <i [style.background]="c"></i> }</span>
            <span>{{ t.name }}</span>
            @if (prefs.theme() === t.id) { <span class="tp__tick" aria-hidden="true">✓</span> }
          </button>
        }
      </div>
    }
  `,
  styles: `
    .tp__group { margin: 8px 0 6px; font-size: 13px; color: var(--k-muted); font-weight: 700; }
    .tp__grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(140px, 1fr)); gap: 6px; }
    .tp__theme { display: flex; align-items: center; gap: 8px; padding: 6px 8px; border-radius: 10px; border: 1px solid var(--k-line); background: var(--k-surface); color: var(--k-ink); cursor: pointer; font-size: 13px; text-align: start; }
    .tp__theme[aria-pressed='true'] { border-color: var(--k-primary); box-shadow: 0 0 0 2px color-mix(in srgb, var(--k-primary) 30%, transparent); }
    .tp__sw { display: inline-flex; }
    .tp__sw i { width: 12px; height: 22px; border: 1px solid rgb(0 0 0 / 12%); }
    .tp__sw i:first-child { border-radius: 0 6px 6px 0; } .tp__sw i:last-child { border-radius: 6px 0 0 6px; }
    .tp__tick { margin-inline-start: auto; color: var(--k-primary); font-weight: 800; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ThemePicker {
  protected readonly prefs = inject(DevicePreferences);
  protected readonly groups = [
    { label: 'ثيمات فاتحة', themes: THEMES.filter((t) => t.group === 'light') },
    { label: 'ثيمات داكنة (مريحة ليلاً)', themes: THEMES.filter((t) => t.group === 'dark') },
  ];
}

/** The header's display preferences: theme, font size, clear vision and density, for this device. */
@Component({
  selector: 'app-accessibility-bar',
  imports: [ThemePicker, Icon],
  host: { '(document:keydown.escape)': 'open.set(false)' },
  template: `
    <button type="button" class="hbtn" title="ألوان الواجهة وحجم الخط" data-testid="display-bar-toggle" (click)="open.set(!open())">
      <app-icon name="palette" [size]="18" /><span class="hbtn__label">الألوان والخط</span>@if (marked()) { <span class="pulse" data-testid="display-bar-dot"></span> }
    </button>
    @if (open()) {
      <div class="ab__backdrop" (click)="open.set(false)"></div>
      <div class="ab" role="dialog" aria-label="ألوان الواجهة والخط وإمكانية الوصول" data-testid="display-bar">
        <header class="ab__head"><strong>ألوان الواجهة والخط</strong><button type="button" class="ab__close" aria-label="إغلاق" (click)="open.set(false)">×</button></header>
        <p class="ab__label">ألوان الواجهة:</p>
        <app-theme-picker />
        <p class="ab__label">حجم الخط والعرض: <span class="muted" data-testid="font-size-label">{{ sizeLabel() }}</span></p>
        <div class="ab__row">
          @for (s of sizes; track s.id) { <button type="button" class="btn btn--small" [attr.aria-pressed]="prefs.fontSize() === s.id" (click)="prefs.setFontSize(s.id)">{{ s.label }}</button> }
        </div>
        <label class="ab__switch"><input type="checkbox" data-testid="clear-vision" [checked]="prefs.clearVisionMode()" (change)="prefs.toggleClearVisionMode()" />
          <span><strong>وضع الرؤية الواضحة</strong><br /><small class="muted">تباين فائق وخطوط عريضة لضعاف النظر</small></span></label>
        <p class="ab__label">كثافة المسافات (للابتوبات والشاشات الصغيرة):</p>
        <div class="ab__row">
          <button type="button" class="btn btn--small" [attr.aria-pressed]="prefs.densityMode() === 'comfortable'" (click)="prefs.setDensityMode('comfortable')">مريح فسيح</button>
          <button type="button" class="btn btn--small" data-testid="density-compact" [attr.aria-pressed]="prefs.densityMode() === 'compact'" (click)="prefs.setDensityMode('compact')">مكثف (لابتوب)</button>
        </div>
      </div>
    }
  `,
  styles: `
    :host { position: relative; }
    .hbtn { position: relative; display: inline-flex; align-items: center; gap: 6px; min-height: 36px; padding: 0 10px; border-radius: 10px; border: 1px solid var(--k-line); background: var(--k-surface); color: var(--k-ink); cursor: pointer; font-size: 13px; font-weight: 700; }
    .pulse { position: absolute; top: 4px; inset-inline-end: 4px; width: 8px; height: 8px; border-radius: 50%; background: var(--k-primary); animation: pulse 1.4s infinite; }
    @keyframes pulse { 50% { opacity: .3; } }
    @media (max-width: 1200px) { .hbtn__label { display: none; } }
    .ab__backdrop { position: fixed; inset: 0; z-index: var(--kit-layer-drawer); }
    .ab { position: absolute; top: 44px; inset-inline-end: 0; z-index: calc(var(--kit-layer-drawer) + 10); width: min(440px, 92vw); max-height: 80vh; overflow-y: auto; padding: 14px; border-radius: 14px;
      background: var(--k-surface); color: var(--k-ink); border: 1px solid var(--k-line); box-shadow: 0 18px 48px rgb(0 0 0 / 22%); }
    .ab__head { display: flex; align-items: center; justify-content: space-between; }
    .ab__close { border: 0; background: none; font-size: 22px; color: var(--k-muted); cursor: pointer; }
    .ab__label { margin: 12px 0 6px; font-size: 13px; font-weight: 700; }
    .ab__row { display: flex; gap: 6px; flex-wrap: wrap; }
    .ab__row .btn[aria-pressed='true'] { border-color: var(--k-primary); color: var(--k-primary-strong); }
    .ab__switch { display: flex; gap: 10px; align-items: flex-start; margin-top: 12px; font-size: 14px; cursor: pointer; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AccessibilityBar {
  protected readonly prefs = inject(DevicePreferences);
  protected readonly open = signal(false);
  protected readonly sizes: { id: FontSize; label: string }[] = [
    { id: 'sm', label: 'صغير' }, { id: 'base', label: 'افتراضي' }, { id: 'lg', label: 'كبير' }, { id: 'xl', label: 'أكبر (XL)' }];
  protected readonly sizeLabel = computed(() => SIZE_LABELS[this.prefs.fontSize()]);
  protected readonly marked = computed(() => this.prefs.clearVisionMode() || this.prefs.fontSize() !== 'base');
}
