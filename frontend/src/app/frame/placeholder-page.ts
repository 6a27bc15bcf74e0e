import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { toSignal } from '@angular/core/rxjs-interop';
import { ActivatedRoute, Router } from '@angular/router';
import { map } from 'rxjs';

/** Stands in for a screen that is not built yet. */
@Component({
  selector: 'app-placeholder-page',
  template: `
    <section class="k-card placeholder" data-testid="placeholder-page" [attr.data-route]="path()">
      <h1 class="placeholder__title" data-testid="placeholder-title">{{ title() }}</h1>
      <p class="placeholder__text">هذه الشاشة قيد الإعداد وستتوفر قريباً.</p>
      <bdi class="placeholder__path" dir="ltr" data-testid="placeholder-path">{{ path() }}</bdi>
    </section>
  `,
  styles: `
    .placeholder { max-width: 640px; margin: 48px auto; padding: 32px; text-align: center; }
    .placeholder__title { margin: 0 0 8px; font-size: 22px; font-weight: 800; }
    .placeholder__text { margin: 0 0 16px; color: var(--k-muted); }
    .placeholder__path { display: inline-block; padding: 4px 10px; border-radius: 8px; background: var(--k-bg); color: var(--k-muted); font-family: var(--k-font-alt); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PlaceholderPage {
  private readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  protected readonly path = toSignal(this.route.url.pipe(map(() => this.router.url.split('?')[0])), { initialValue: this.router.url });
  protected readonly title = toSignal(this.route.title.pipe(map((t) => (t ?? 'كستو').replace(/ [—-] كستو$/, ''))), { initialValue: '' });
}
