import { Directive, TemplateRef, ViewContainerRef, effect, inject, input } from '@angular/core';
import { AuthService } from '../../core/session/auth.service';

/**
 * Shows its content only when the signed-in user holds the code, or any one
 * of the codes, and the `else` template otherwise; it follows the user and
 * their permissions as they change.
 *
 *   <button *appCan="'users.edit'; else noRight">…</button>
 *   <section *appCan="['users.view', 'roles.manage']">…</section>
 */
@Directive({ selector: '[appCan]' })
export class AppCan {
  readonly appCan = input.required<string | readonly string[]>();
  readonly appCanElse = input<TemplateRef<unknown> | null>(null);
  private readonly auth = inject(AuthService);
  private readonly view = inject(ViewContainerRef);
  private readonly content = inject(TemplateRef<unknown>);
  private shown: TemplateRef<unknown> | null = null;

  constructor() {
    effect(() => {
      this.auth.currentUser();
      const next = this.auth.can(this.appCan()) ? this.content : this.appCanElse();
      if (next === this.shown) return;
      this.view.clear();
      if (next) this.view.createEmbeddedView(next);
      this.shown = next;
    });
  }
}
