import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { RouterLink } from '@angular/router';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { SettingsFormState } from './settings-form-state';

/** The shop's name and logo. */
@Component({
  selector: 'app-settings-store-tab',
  imports: [RouterLink],
  template: `
    @if (form.draft(); as d) {
      <section class="s-card">
        <h2>هوية المتجر</h2>
        <p class="muted">الاسم والشعار كما يظهران في البرنامج والفواتير وتطبيق الجوال.</p>
        <label class="k-field"><span class="k-field__label">اسم النشاط التجاري</span>
          <input class="k-input" data-testid="store-name" placeholder="مثال: بقالة النور" [value]="d.name" (input)="form.update('name', $any($event.target).value)" /></label>
        <div class="k-field"><span class="k-field__label">الشعار</span>
          <div class="logo">
            @if (form.logoPreview() || settings.logo(); as src) { <img [src]="src" alt="الشعار" width="72" height="72" data-testid="logo-preview" /> }
            <label class="btn btn--small">{{ form.logoPreview() || settings.logo() ? 'تغيير الشعار' : 'اختيار صورة' }}
              <input type="file" accept="image/png,image/jpeg" hidden data-testid="logo-input" (change)="pick($event)" /></label>
          </div>
          <span class="k-field__hint">يفضّل صورة مربعة بحجم 512 × 512 بكسل بصيغة PNG أو JPG.</span>
        </div>
      </section>
      <a class="s-card s-link" routerLink="/settings/print">
        <strong>الطباعة والتقارير</strong>
        <span class="muted">الهاتف والعنوان، رسالة التذييل، الطابع، رمز QR، ولون الكشوف — مع معاينة مباشرة.</span>
      </a>
    }
  `,
  styles: `.logo { display: flex; align-items: center; gap: 14px; } .logo img { border-radius: 12px; object-fit: contain; border: 1px solid var(--k-line); }
    .s-link { display: flex; flex-direction: column; gap: 4px; color: var(--k-ink); text-decoration: none; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class StoreTab {
  protected readonly form = inject(SettingsFormState);
  protected readonly settings = inject(StoreSettingsService);

  protected pick(event: Event): void {
    const file = (event.target as HTMLInputElement).files?.[0] ?? null;
    if (file) this.form.setLogo(file);
  }
}
