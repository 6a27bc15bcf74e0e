import { ChangeDetectionStrategy, Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it } from 'vitest';
import { HeaderTab, KitWorkspaceHeader } from './workspace-header';

const TABS: readonly HeaderTab[] = [
  { id: 'list', label: 'القائمة' },
  { id: 'balance-check', label: 'فحص الأرصدة', testid: 'integrity-tab-balance' },
  { id: 'setup', label: 'الإعداد' },
];

@Component({
  imports: [KitWorkspaceHeader],
  template: `<kit-workspace-header [heading]="heading()" [subtitle]="subtitle()" [tabs]="tabs()" [active]="active()" (choose)="chosen.push($event)" />`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
class Host {
  readonly heading = signal('المصاريف والالتزامات');
  readonly subtitle = signal('المصاريف اليومية وبنودها');
  readonly tabs = signal(TABS);
  readonly active = signal<string | null>('balance-check');
  readonly chosen: string[] = [];
}

function render() {
  const fixture = TestBed.createComponent(Host);
  fixture.detectChanges();
  const el = fixture.nativeElement as HTMLElement;
  const buttons = () => [...el.querySelectorAll<HTMLButtonElement>('nav.p-tabs[role="tablist"] > button')];
  const set = (change: (h: Host) => void) => {
    change(fixture.componentInstance);
    fixture.detectChanges();
  };
  return { host: fixture.componentInstance, el, buttons, set };
}

describe('KitWorkspaceHeader', () => {
  it('shows every tab in order with its role, test id and label, and marks the active one only', () => {
    const { buttons } = render();
    expect(buttons().map((b) => [b.type, b.getAttribute('role'), b.dataset['testid'], b.textContent?.trim(), b.getAttribute('aria-selected')])).toEqual([
      ['button', 'tab', 'tab-list', 'القائمة', 'false'],
      ['button', 'tab', 'integrity-tab-balance', 'فحص الأرصدة', 'true'],
      ['button', 'tab', 'tab-setup', 'الإعداد', 'false'],
    ]);
  });

  it.each([
    ['setup', ['false', 'false', 'true']],
    ['gone', ['false', 'false', 'false']],
    [null, ['false', 'false', 'false']],
  ] as const)('follows the active tab %s', (active, marks) => {
    const { buttons, set } = render();
    set((h) => h.active.set(active));
    expect(buttons().map((b) => b.getAttribute('aria-selected'))).toEqual(marks);
  });

  it('emits the id of the tab clicked, the active one too, and changes nothing by itself', () => {
    const { host, buttons } = render();
    buttons()[2].click();
    buttons()[1].click();
    expect(host.chosen).toEqual(['setup', 'balance-check']);
    expect(buttons()[1].getAttribute('aria-selected')).toBe('true');
  });

  it('shows the tabs it is given, a tab dropped from the list leaving the bar', () => {
    const { buttons, set } = render();
    set((h) => h.tabs.set(TABS.filter((t) => t.id !== 'list')));
    expect(buttons().map((b) => b.dataset['testid'])).toEqual(['integrity-tab-balance', 'tab-setup']);
  });

  it('puts the heading and the line under it in the header, and leaves out what is empty', () => {
    const { el, set } = render();
    const head = () => el.querySelector('header.p-head > .p-head__text');
    expect(head()?.querySelector('h1')?.textContent).toBe('المصاريف والالتزامات');
    expect(head()?.querySelector('p')?.textContent).toBe('المصاريف اليومية وبنودها');
    set((h) => h.subtitle.set(''));
    expect(head()?.querySelector('p')).toBeNull();
    set((h) => h.heading.set(''));
    expect(el.querySelector('header')).toBeNull();
    expect(el.querySelector('nav.p-tabs')).not.toBeNull();
  });
});
