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
  // Expense categories and the like.
  coins: 'M12 3c-3.9 0-7 1.3-7 3s3.1 3 7 3 7-1.3 7-3-3.1-3-7-3z M5 6v4c0 1.7 3.1 3 7 3s7-1.3 7-3V6 M5 10v4c0 1.7 3.1 3 7 3s7-1.3 7-3v-4 M5 14v4c0 1.7 3.1 3 7 3s7-1.3 7-3v-4',
  'money-bill': 'M2 6h20v12H2z M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z M5.5 9v.01 M18.5 15v.01',
  'money-bill-transfer': 'M4 7h16v10H4z M12 10a2 2 0 1 0 0 4 2 2 0 0 0 0-4z M2 3h6 M6 1.5 8 3 6 4.5 M22 21h-6 M18 19.5 16 21l2 1.5',
  building: 'M4 21V3h11v18 M15 9h5v12 M2 21h20 M7.5 7h1 M11 7h1 M7.5 11h1 M11 11h1 M7.5 15h1 M11 15h1 M17.5 13h.5 M17.5 17h.5',
  store: 'M3 9l2-5h14l2 5 M3 9a3 3 0 0 0 6 0 3 3 0 0 0 6 0 3 3 0 0 0 6 0 M5 12v9h14v-9 M10 21v-5h4v5',
  user: 'M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8z M4 21c0-4 3.6-6 8-6s8 2 8 6',
  'user-tie': 'M12 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8z M4 21c0-4 3.6-6 8-6s8 2 8 6 M12 15l-1.5 2 1.5 4 1.5-4z',
  truck: 'M2 6h12v10H2z M14 10h4l3 3v3h-7 M6 19a2 2 0 1 0 0-4 2 2 0 0 0 0 4z M17 19a2 2 0 1 0 0-4 2 2 0 0 0 0 4z',
  'truck-fast': 'M6 6h10v10H6z M16 10h3l3 3v3h-6 M9 19a2 2 0 1 0 0-4 2 2 0 0 0 0 4z M18 19a2 2 0 1 0 0-4 2 2 0 0 0 0 4z M1 9h3 M2 12h2',
  motorcycle: 'M5 18a3 3 0 1 0 0-6 3 3 0 0 0 0 6z M19 18a3 3 0 1 0 0-6 3 3 0 0 0 0 6z M5 15h6l3-5h3l2 5 M14 10l-1-3h-3 M8 10h4',
  box: 'M12 3l8 4v10l-8 4-8-4V7z M4 7l8 4 8-4 M12 11v10',
  'cart-shopping': 'M2 3h3l2.5 12h11l2-8H6 M9 20a1 1 0 1 0 0-2 1 1 0 0 0 0 2z M18 20a1 1 0 1 0 0-2 1 1 0 0 0 0 2z',
  gears: 'M9 7a3 3 0 1 0 0 6 3 3 0 0 0 0-6z M9 3v2 M9 15v2 M3 10h2 M13 10h2 M4.8 5.8l1.4 1.4 M11.8 12.8l1.4 1.4 M4.8 14.2l1.4-1.4 M11.8 7.2l1.4-1.4 M17 15a2 2 0 1 0 0 4 2 2 0 0 0 0-4z M17 12v1 M17 21v1 M13 17h1 M20 17h1',
  eraser: 'M14 4l6 6-9 9H7l-3-3z M9 9l6 6 M11 19h9',
  'chart-line': 'M3 3v18h18 M6 15l4-4 3 3 6-7',
  'network-wired': 'M9 3h6v5H9z M3 16h6v5H3z M15 16h6v5h-6z M12 8v4 M6 12h12 M6 12v4 M18 12v4',
  'credit-card': 'M2 5h20v14H2z M2 10h20 M6 15h4',
  'building-columns': 'M3 9l9-5 9 5 M4 9h16 M6 9v9 M10 9v9 M14 9v9 M18 9v9 M4 18h16 M3 21h18',
  shield: 'M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z',
  'file-invoice-dollar': 'M6 2h9l5 5v15H6z M15 2v5h5 M14.5 10.5h-3a1.5 1.5 0 0 0 0 3h2a1.5 1.5 0 0 1 0 3h-3 M12.5 9v1.5 M12.5 16.5V18',
  'file-lines': 'M6 2h9l5 5v15H6z M15 2v5h5 M9 12h8 M9 16h8 M9 8h3',
  receipt: 'M5 2h14v20l-2.3-1.5-2.4 1.5-2.3-1.5L9.7 22l-2.4-1.5L5 22z M9 7h6 M9 11h6 M9 15h4',
  'clipboard-check': 'M8 4H5v17h14V4h-3 M8 2h8v4H8z M9 14l2 2 4-4',
  gift: 'M3 8h18v4H3z M5 12v9h14v-9 M12 8v13 M12 8C10.5 5 7 4 7 6.5S10 8 12 8z M12 8c1.5-3 5-4 5-1.5S14 8 12 8z',
  pen: 'M15 4l5 5L9 20H4v-5z M13 6l5 5',
  display: 'M2 4h20v13H2z M8 21h8 M12 17v4',
  lock: 'M5 11h14v10H5z M8 11V7a4 4 0 0 1 8 0v4 M12 15v2',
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
