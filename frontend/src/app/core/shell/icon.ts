import { ChangeDetectionStrategy, Component, computed, input } from '@angular/core';

/** Line drawings on a 24 px grid, one path per icon. */
const PATHS: Record<string, string> = {
  'cash-register': 'M4 10h16v10H4z M7 10V5h10v5 M8 14h2 M12 14h2 M8 17h8',
  utensils: 'M7 3v18 M5 3v4a2 2 0 0 0 4 0V3 M16 3c-2.5 2-2.5 7 0 9v9',
  users: 'M9 11a3 3 0 1 0 0-6 3 3 0 0 0 0 6z M3 20c0-3.2 2.7-5 6-5s6 1.8 6 5 M16 5.2a3 3 0 0 1 0 5.6 M18 15.2c1.8.6 3 2.2 3 4.8',
  'boxes-stacked': 'M3 12h8v8H3z M13 12h8v8h-8z M8 4h8v8H8z',
  pills: 'M10.5 3.5l-7 7a4 4 0 0 0 5.7 5.7l7-7a4 4 0 0 0-5.7-5.7z M7 7l5.7 5.7 M18 14a3 3 0 1 0 0 6 3 3 0 0 0 0-6z',
  vault: 'M4 4h16v15H4z M12 8.5a3 3 0 1 0 0 6 3 3 0 0 0 0-6z M7 19v2 M17 19v2 M16 11.5h2',
  book: 'M5 4h11a3 3 0 0 1 3 3v13H8a3 3 0 0 1-3-3z M5 17a3 3 0 0 1 3-3h11',
  gear: 'M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z M12 2v3 M12 19v3 M2 12h3 M19 12h3 M4.9 4.9 7 7 M17 17l2.1 2.1 M4.9 19.1 7 17 M17 7l2.1-2.1',
  eye: 'M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z',
  screen: 'M3 4h18v12H3z M8 20h8 M12 16v4 M12 8v4 M10 10h4',
  'eye-off': 'M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z M3 3l18 18',
  bolt: 'M13 2 4 14h7l-1 8 9-12h-7z',
  sound: 'M4 9h4l5-4v14l-5-4H4z M16 9a4 4 0 0 1 0 6 M18.5 6.5a7.5 7.5 0 0 1 0 11',
  'sound-off': 'M4 9h4l5-4v14l-5-4H4z M16 9l5 6 M21 9l-5 6',
  palette: 'M12 3a9 9 0 1 0 0 18c1 0 1.5-.7 1.5-1.5S13 18 13 17s.7-1.5 1.5-1.5H17a4 4 0 0 0 4-4C21 6.6 17 3 12 3z M7.5 12h.01 M9.5 8h.01 M14.5 8h.01',
  note: 'M5 3h10l4 4v14H5z M15 3v4h4 M8 12h8 M8 16h5',
  logout: 'M14 4h5v16h-5 M10 8l-4 4 4 4 M6 12h10',
  phone: 'M8 2h8a1 1 0 0 1 1 1v18a1 1 0 0 1-1 1H8a1 1 0 0 1-1-1V3a1 1 0 0 1 1-1z M11 18h2',
  pin: 'M9 3h6l-1 6 3 3H7l3-3z M12 12v9',
  pause: 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18z M10 9v6 M14 9v6',
};

/** A small line icon drawn in the text colour. */
@Component({
  selector: 'app-icon',
  template: `<svg [attr.width]="size()" [attr.height]="size()" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.8"
    stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path [attr.d]="d()" /></svg>`,
  styles: `:host { display: inline-flex; } svg { display: block; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class Icon {
  readonly name = input.required<string>();
  readonly size = input(20);
  protected readonly d = computed(() => PATHS[this.name()] ?? PATHS['gear']);
}
