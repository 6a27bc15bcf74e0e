import { ChangeDetectionStrategy, Component, DestroyRef, inject } from '@angular/core';
import { RouterOutlet } from '@angular/router';
import { DisplayEffects } from './frame/display-effects';
import { NoticeHost } from './frame/notice-host';
import { installSelectOnFocus } from './shared/input/select-on-focus';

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
