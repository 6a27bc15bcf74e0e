import { ChangeDetectionStrategy, Component } from '@angular/core';
import { RouterOutlet } from '@angular/router';
import { NoticeHost } from './core/shell/notice-host';

@Component({
  selector: 'app-root',
  imports: [RouterOutlet, NoticeHost],
  template: '<router-outlet /><app-notice-host />',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class App {}
