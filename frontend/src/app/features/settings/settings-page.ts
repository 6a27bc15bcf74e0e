import { ChangeDetectionStrategy, Component, ElementRef, ViewEncapsulation, computed, inject, signal } from '@angular/core';
import { toSignal } from '@angular/core/rxjs-interop';
import { ActivatedRoute, Router } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { AuthService } from '../../core/session/auth.service';
import { AppearanceTab } from './appearance-tab';
import { BackupsTab } from './backups-tab';
import { CurrenciesPanel } from './currencies-panel';
import { CustomersTab } from './customers-tab';
import { OfflinePolicyPanel } from './offline-policy-panel';
import { RegionalSettingsPanel } from './regional-settings-panel';
import { SalesTab } from './sales-tab';
import { SettingsFormState, TAB_LABELS } from './settings-form-state';
import { StoreTab } from './store-tab';
import { SystemsTab } from './systems-tab';

export const SETTINGS_TABS: { id: string; permission: string | null }[] = [
  { id: 'store', permission: 'settings.manage' }, { id: 'regional', permission: 'settings.manage' }, { id: 'systems', permission: 'settings.manage' },
  { id: 'sales', permission: 'settings.manage' }, { id: 'customers', permission: 'settings.manage' }, { id: 'offline', permission: 'settings.manage' },
  { id: 'backups', permission: 'backups.manage' }, { id: 'appearance', permission: null },
];

const FORM_TABS = new Set(['store', 'systems', 'sales', 'customers']);

/** The tab and sub-tab an address asks for, among the tabs shown. */
export function resolveTab(tab: string | null, sub: string | null, shown: string[]): { tab: string; sub: 'general' | 'currencies' } {
  const alias = tab === 'products' ? 'systems' : tab === 'currencies' ? 'regional' : tab;
  const chosen = alias && shown.includes(alias) ? alias : (shown[0] ?? 'appearance');
  return { tab: chosen, sub: sub === 'currencies' || tab === 'currencies' ? 'currencies' : 'general' };
}

/** The settings screen: shop settings in tabs with one save bar, this device's appearance, and backups. */
@Component({
  selector: 'app-settings',
  imports: [StoreTab, SystemsTab, SalesTab, CustomersTab, AppearanceTab, BackupsTab, OfflinePolicyPanel, RegionalSettingsPanel, CurrenciesPanel],
  providers: [SettingsFormState],
  host: { '(document:keydown)': 'onKey($event)', '(window:beforeunload)': 'onUnload($event)' },
  templateUrl: './settings-page.html',
  styleUrl: './settings.css',
  // The panels inside the page share its look: the sheet applies to them too.
  encapsulation: ViewEncapsulation.None,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SettingsPage {
  protected readonly form = inject(SettingsFormState);
  protected readonly currencies = inject(CurrenciesService);
  private readonly auth = inject(AuthService);
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);
  private readonly confirm = inject(ConfirmService);
  private readonly host = inject(ElementRef<HTMLElement>);
  protected readonly labels = TAB_LABELS;

  private readonly query = toSignal(this.route.queryParamMap, { initialValue: this.route.snapshot.queryParamMap });
  protected readonly tabs = computed(() => {
    this.auth.currentUser();
    return SETTINGS_TABS.filter((t) => !t.permission || this.auth.can(t.permission)).map((t) => t.id);
  });
  protected readonly current = computed(() => resolveTab(this.query().get('tab'), this.query().get('sub'), this.tabs()));
  /** Tabs shown at least once: their panels are built the first time they open. */
  protected readonly visited = signal(new Set<string>());
  protected readonly isFormTab = computed(() => FORM_TABS.has(this.current().tab));

  constructor() {
    if (this.tabs().some((t) => FORM_TABS.has(t))) void this.form.seed();
  }

  protected seen(tab: string): boolean {
    if (this.current().tab === tab && !this.visited().has(tab)) queueMicrotask(() => this.visited.set(new Set([...this.visited(), tab])));
    return this.current().tab === tab || this.visited().has(tab);
  }

  protected choose(tab: string, sub?: 'general' | 'currencies'): void {
    const queryParams: Record<string, string | null> = { tab, sub: tab === 'regional' ? (sub ?? this.current().sub) : null };
    void this.router.navigate([], { queryParams, queryParamsHandling: 'merge', replaceUrl: true });
    queueMicrotask(() => this.host.nativeElement.querySelector(`[data-tab="${tab}"]`)?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' }));
  }

  protected save(): void {
    void this.form.save((tab) => this.choose(tab));
  }

  protected onKey(event: KeyboardEvent): void {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 's') {
      event.preventDefault();
      if (this.form.dirty() && !this.form.saving()) this.save();
    }
  }

  protected onUnload(event: BeforeUnloadEvent): void {
    if (this.form.dirty()) event.preventDefault();
  }

  protected reload(): void {
    globalThis.location.reload();
  }

  /** Asked by the leave guard. */
  async canLeave(): Promise<boolean> {
    if (!this.form.dirty()) return true;
    const a = await this.confirm.ask({ title: 'تغييرات غير محفوظة', type: 'warning',
      message: `عدّلت إعدادات في: ${this.form.dirtyLabels()} ولم تحفظها. أتريد المغادرة وتجاهلها؟`, confirmLabel: 'تجاهل وغادر', cancelLabel: 'البقاء والحفظ' });
    return a.choice === 'confirm';
  }
}
