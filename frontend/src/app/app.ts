import { ChangeDetectionStrategy, Component, DestroyRef, inject } from '@angular/core';
import { RouterOutlet } from '@angular/router';
import { DisplayEffects } from './core/shell/display-effects';
import { NoticeHost } from './core/shell/notice-host';
import { installSelectOnFocus } from './core/shell/select-on-focus';

@Component({
  selector: 'app-root',
  imports: [RouterOutlet, NoticeHost],
  template: '<router-outlet /><app-notice-host />',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class App {
  constructor() {
    inject(DisplayEffects).start();
    inject(DestroyRef).onDestroy(installSelectOnFocus());
  }
}
