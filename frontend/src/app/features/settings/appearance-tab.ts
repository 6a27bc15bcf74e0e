import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { RouterLink } from '@angular/router';
import { DevicePreferences, FontSize } from '../../core/settings/device-preferences';
import { ThemePicker } from '../../shared/display/display-bar';

/** This device's display preferences; each choice applies at once. */
@Component({
  selector: 'app-settings-appearance-tab',
  imports: [ThemePicker, RouterLink],
  template: `
    <p class="muted">تُطبَّق فوراً على هذا الجهاز وحده، ولا تحتاج حفظاً ولا تغيّر شيئاً عند غيرك.</p>
    <section class="s-card">
      <h2>ألوان الواجهة</h2>
      <p class="muted">ثيمٌ مريح للعين على هذا الجهاز. الداكنة للعمل الليلي، والطباعة تبقى على الورق الأبيض دائماً.</p>
      <app-theme-picker />
    </section>
    <section class="s-card">
      <h2>واجهة الكاشير الافتراضية على هذا الجهاز</h2>
      <div class="s-row">
        <button type="button" class="btn btn--small" [attr.aria-pressed]="prefs.posInterface() === 'standard'" (click)="prefs.setPosInterface('standard')">نقطة البيع القياسية</button>
        <button type="button" class="btn btn--small" [attr.aria-pressed]="prefs.posInterface() === 'supermarket'" (click)="prefs.setPosInterface('supermarket')">كاشير السوبرماركت السريع</button>
        <a [routerLink]="prefs.posInterface() === 'supermarket' ? '/pos-supermarket' : '/'">فتح الكاشير المختار</a>
      </div>
    </section>
    <section class="s-card">
      <h2>موقع القائمة الجانبية</h2>
      <div class="s-row">
        <button type="button" class="btn btn--small" data-testid="sidebar-right" [attr.aria-pressed]="prefs.sidebarPosition() === 'right'" (click)="prefs.setSidebarPosition('right')">اليمين (الافتراضي)</button>
        <button type="button" class="btn btn--small" data-testid="sidebar-left" [attr.aria-pressed]="prefs.sidebarPosition() === 'left'" (click)="prefs.setSidebarPosition('left')">اليسار</button>
      </div>
    </section>
    <section class="s-card">
      <h2>حجم الخط</h2>
      <div class="s-row">
        @for (s of sizes; track s.id) {
          <button type="button" class="btn btn--small" [attr.aria-pressed]="prefs.fontSize() === s.id" [attr.data-size]="s.id" [title]="s.label" (click)="prefs.setFontSize(s.id)">{{ s.px }}</button>
        }
        <span class="sample">أبـج</span>
      </div>
    </section>
    <section class="s-card">
      <h2>شاشة البيع السريع</h2>
      <div class="s-row">
        <button type="button" class="btn btn--small" [attr.aria-pressed]="prefs.showRecentOperations()" (click)="prefs.setShowRecentOperations(true)">مع سجل العمليات</button>
        <button type="button" class="btn btn--small" [attr.aria-pressed]="!prefs.showRecentOperations()" (click)="prefs.setShowRecentOperations(false)">ملء الشاشة</button>
      </div>
    </section>
    <section class="s-card">
      <h2>وضع الرؤية الواضحة</h2>
      <div class="s-row">
        <button type="button" class="btn btn--small" [attr.aria-pressed]="!prefs.clearVisionMode()" (click)="prefs.setClearVisionMode(false)">العرض الاعتيادي</button>
        <button type="button" class="btn btn--small" [attr.aria-pressed]="prefs.clearVisionMode()" (click)="prefs.setClearVisionMode(true)">رؤية واضحة</button>
      </div>
    </section>
  `,
  styles: `.sample { font-size: 1.4em; font-weight: 700; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AppearanceTab {
  protected readonly prefs = inject(DevicePreferences);
  protected readonly sizes: { id: FontSize; label: string; px: string }[] = [
    { id: 'sm', label: 'صغير', px: '14px' }, { id: 'base', label: 'متوسط (الافتراضي)', px: '16px' }, { id: 'lg', label: 'كبير', px: '18px' }, { id: 'xl', label: 'كبير جداً', px: '20px' }];
}
