import { ChangeDetectionStrategy, Component, computed, input, signal } from '@angular/core';
import { BankEntry, matchBank } from './bank-directory';

/** A bank's or wallet's logo from the directory, by the name it is known by; its colour and initial when the image cannot load. */
@Component({
  selector: 'app-bank-logo',
  template: `
    @if (!failed()) {
      <img class="bank-logo" [src]="'assets/banks/' + entry().logo" alt="" [attr.data-bank]="entry().key" [width]="size()" [height]="size()" (error)="failed.set(true)" />
    } @else {
      <span class="bank-logo bank-logo--mark" [style.background]="entry().colour" [style.width.px]="size()" [style.height.px]="size()" [attr.data-bank]="entry().key" aria-hidden="true">{{ initial() }}</span>
    }
  `,
  styles: `
    :host { display: inline-flex; flex: none; vertical-align: middle; }
    .bank-logo { border-radius: 8px; object-fit: contain; }
    .bank-logo--mark { display: inline-grid; place-items: center; color: #fff; font-weight: 800; font-size: 14px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BankLogo {
  readonly name = input.required<string>();
  readonly size = input(28);
  protected readonly failed = signal(false);
  protected readonly entry = computed<BankEntry>(() => matchBank(this.name()));
  protected readonly initial = computed(() => {
    const e = this.entry();
    const name = e.key.startsWith('other_') ? this.name() : e.name;
    return [...name.replace(/^ال/, '').trim()][0] ?? '؟';
  });
}
