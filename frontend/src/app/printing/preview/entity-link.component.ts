import { ChangeDetectionStrategy, Component, computed, inject, input, output } from '@angular/core';
import { Router } from '@angular/router';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { DocumentPreviewService } from './document-preview.service';
import { entityIcon, entityTarget } from './entity-link';

/** A thing's name that leads to its screen or opens its preview, as the user's permissions allow. */
@Component({
  selector: 'app-entity-link',
  template: `
    @switch (target().type) {
      @case ('text') { <span class="entity-link entity-link--text" [class.entity-link--mono]="mono()" [attr.data-testid]="testId()">{{ text() }}</span> }
      @default {
        <a class="entity-link" [class.entity-link--subtle]="subtle()" [class.entity-link--mono]="mono()" [attr.dir]="mono() ? 'ltr' : null"
          [attr.href]="href()" [attr.title]="target().type === 'preview' ? 'معاينة: ' + text() : null" [attr.data-testid]="testId()"
          [attr.data-kind]="kind()" (click)="follow($event)">
          @if (showIcon()) { <span class="entity-link__icon" aria-hidden="true" [attr.data-icon]="icon()"></span> }{{ text() }}</a>
      }
    }
  `,
  styles: `
    .entity-link { color: var(--k-brand, #0f766e); text-decoration: none; cursor: pointer; }
    .entity-link:hover { text-decoration: underline; }
    .entity-link--text { color: inherit; cursor: default; }
    .entity-link--subtle { color: inherit; border-bottom: 1px dotted currentColor; }
    .entity-link--mono { font-family: ui-monospace, monospace; unicode-bidi: isolate; }
    .entity-link__icon { display: inline-block; width: 0.45em; height: 0.45em; border-radius: 50%; background: currentColor; margin-inline-end: 4px; vertical-align: middle; opacity: 0.6; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class EntityLinkComponent {
  private readonly router = inject(Router);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly preview = inject(DocumentPreviewService);

  readonly kind = input.required<string>();
  readonly id = input<string | number | null | undefined>(null);
  readonly label = input<string | null | undefined>(null);
  readonly queryParams = input<Record<string, unknown> | null>(null);
  readonly mode = input<'auto' | 'preview'>('auto');
  readonly showIcon = input(false);
  readonly subtle = input(false);
  readonly mono = input(false);
  readonly fallback = input('—');
  readonly testId = input<string | null>(null);
  readonly activated = output<void>();

  protected readonly text = computed(() => this.label()?.trim() || this.fallback());
  protected readonly icon = computed(() => entityIcon(this.kind()));
  protected readonly target = computed(() => entityTarget(this.kind(), this.id(), this.mode(), {
    can: (p) => this.auth.can(p), inventoryEnabled: this.settings.settings().enableInventory,
  }, this.queryParams()));
  protected readonly href = computed(() => {
    const t = this.target();
    if (t.type !== 'route') return null;
    return this.router.serializeUrl(this.router.createUrlTree([t.path], { queryParams: t.query ?? {} }));
  });

  protected follow(event: MouseEvent): void {
    const t = this.target();
    event.preventDefault();
    event.stopPropagation();
    this.activated.emit();
    if (t.type === 'preview') this.preview.openRef(t.ref);
    else if (t.type === 'route') void this.router.navigate([t.path], { queryParams: t.query ?? {} });
  }
}
