import { ChangeDetectionStrategy, Component, DestroyRef, inject } from '@angular/core';
import { RouterOutlet } from '@angular/router';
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
    inject(DestroyRef).onDestroy(installSelectOnFocus());
  }
}
