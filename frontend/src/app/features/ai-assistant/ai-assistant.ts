import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { AiAssistantService } from './ai-assistant.service';
import { AssistantTool, DEFAULT_MCP_URL, SCOPE_LABELS, ToolCategory, ToolFilter, mcpConfig, toolGroups } from './assistant-rules';

type Row = Record<string, unknown>;

/** How to connect an outside AI assistant to this account, its tools, the connections and their call log. */
@Component({
  selector: 'app-ai-assistant',
  imports: [FormsModule, OfflineGate],
  template: `
    <section class="p-screen" dir="rtl" data-testid="ai-assistant">
      <header class="p-head"><div class="p-head__text"><h1>المساعد الذكي</h1><p>اربط مساعداً يدعم MCP عن بُعد (Claude أو ChatGPT أو Gemini) بحسابك في المحل.</p></div></header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (error()) {
        <div class="k-alert k-alert--error" data-testid="ai-error">{{ error() }} <button type="button" class="btn btn--small" (click)="load()">إعادة المحاولة</button></div>
      } @else if (info(); as i) {
        <div class="p-card a-row2">
          <div><span class="a-muted">عنوان الخادم</span><div dir="ltr" data-testid="ai-url">{{ url() }}</div><button type="button" class="btn btn--small" data-testid="ai-copy-url" (click)="copy('url', url())">{{ copied() === 'url' ? 'نُسخ ✓' : 'نسخ' }}</button></div>
          <div><span class="a-muted">رمز المحل في صفحة الموافقة</span><div dir="ltr">{{ i['shop_slug'] }}</div></div>
          <div style="grid-column: 1 / -1"><pre dir="ltr" data-testid="ai-config">{{ config() }}</pre><button type="button" class="btn btn--small" (click)="copy('config', config())">{{ copied() === 'config' ? 'نُسخ ✓' : 'نسخ الإعداد' }}</button>
            <p class="a-muted">يكتشف المساعد "/.well-known/oauth-protected-resource" بنفسه.</p></div>
        </div>
        <div class="p-tabs" role="tablist">
          @for (t of tabs; track t[0]) { <button type="button" role="tab" [attr.data-testid]="'ai-tab-' + t[0]" [attr.aria-selected]="tab() === t[0]" (click)="tab.set(t[0])">{{ t[1] }}</button> }
        </div>
        @switch (tab()) {
          @case ('tools') {
            <div class="p-chips">
              @for (f of filters; track f[0]) { <button type="button" class="p-chip" [attr.aria-pressed]="filter() === f[0]" [attr.data-testid]="'ai-filter-' + f[0]" (click)="filter.set(f[0])">{{ f[1] }}</button> }
              <span class="a-muted">{{ i['unlocked_tools'] }} من {{ i['total_catalog_tools'] }} أداة متاحة لك</span>
            </div>
            @for (g of groups(); track g.key) {
              <div class="p-card" data-testid="ai-group"><h3>{{ g.label }}</h3>
                @for (t of g.tools; track t.name) { <div class="a-inline" data-testid="ai-tool"><strong>{{ t.label ?? t.name }}</strong>@if (t.is_write) { <span class="p-tag">كتابة بموافقة</span> }@if (!t.unlocked) { <span class="a-muted">غير متاحة لك</span> }</div> }
              </div>
            }
          }
          @case ('connections') {
            <div class="p-card"><table class="kit-plain-table">
              @for (c of connections(); track c['id']) {
                <tr data-testid="ai-connection"><td>{{ c['client_label'] }}</td><td>{{ c['user_full_name'] }}</td><td>{{ scopes(c['scopes']) }}</td><td>{{ c['status'] === 'revoked' ? 'مُبطل' : 'نشط' }}</td>
                  <td>@if (c['status'] !== 'revoked') { <button type="button" class="btn btn--small btn--danger" data-testid="ai-revoke" (click)="revoke(c)">إبطال</button> }</td></tr>
              } @empty { <tr><td class="a-muted">لا اتصالات.</td></tr> }
            </table></div>
          }
          @case ('logs') {
            <div class="p-card"><table class="kit-plain-table">
              @for (l of logs(); track l['id']) { <tr data-testid="ai-log"><td>{{ l['tool'] }}</td><td>{{ l['status'] }}</td><td>{{ l['user_full_name'] }}</td><td>{{ date(l['created_at']) }}</td></tr> } @empty { <tr><td class="a-muted">لا استدعاءات.</td></tr> }
            </table></div>
          }
        }
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AiAssistantComponent {
  private readonly service = inject(AiAssistantService);
  private readonly reach = inject(ReachabilityService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly formats = inject(CurrencyConfigService);
  protected readonly tabs: ['tools' | 'connections' | 'logs', string][] = [['tools', 'الأدوات'], ['connections', 'الاتصالات'], ['logs', 'سجل الاستدعاءات']];
  protected readonly filters: [ToolFilter, string][] = [['all', 'الكل'], ['unlocked', 'المتاحة لي'], ['write', 'أدوات الكتابة']];
  protected readonly screen = new FallbackScreen<true>(() => this.load());
  protected readonly tab = signal<'tools' | 'connections' | 'logs'>('tools');
  protected readonly filter = signal<ToolFilter>('all');
  protected readonly info = signal<Row | null>(null);
  protected readonly connections = signal<Row[]>([]);
  protected readonly logs = signal<Row[]>([]);
  protected readonly error = signal<string | null>(null);
  protected readonly copied = signal<string | null>(null);
  protected readonly url = computed(() => String(this.info()?.['mcp_url'] || DEFAULT_MCP_URL));
  protected readonly config = computed(() => mcpConfig(this.url()));
  protected readonly groups = computed(() => toolGroups((this.info()?.['tools'] ?? []) as AssistantTool[], (this.info()?.['categories'] ?? []) as ToolCategory[], this.filter()));
  private readonly scope = computed(() => (this.info()?.['can_view_all_connections'] ? 'all' : 'mine'));

  constructor() {
    void this.load();
  }

  async load(): Promise<void> {
    this.error.set(null);
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      this.info.set(await this.service.info());
      const [connections, logs] = await Promise.all([this.service.connections(this.scope(), 'all'), this.service.logs(this.scope(), 'all', '')]);
      this.connections.set(connections.results);
      this.logs.set(logs.results);
      this.screen.show({ data: true, fromCache: false, savedAt: null });
    } catch (e) {
      if (!this.screen.failed(e)) this.error.set('تعذّر تحميل إعدادات المساعد الذكي. تحقّق من الاتصال وأعد المحاولة.');
    }
  }

  protected scopes(v: unknown): string {
    return (Array.isArray(v) ? v : []).map((s) => SCOPE_LABELS[String(s)] ?? String(s)).join('، ');
  }

  protected date(v: unknown): string {
    return this.formats.formatDateTime(v);
  }

  protected async copy(what: string, text: string): Promise<void> {
    await navigator.clipboard?.writeText(text).catch(() => undefined);
    this.copied.set(what);
    setTimeout(() => this.copied.set(null), 1_800);
  }

  protected async revoke(c: Row): Promise<void> {
    const answer = await this.confirm.ask({ title: 'إبطال الاتصال', message: `سيتم إيقاف "${c['client_label']}" لحساب (${c['user_full_name']}) فوراً ولن يتمكّن من الوصول لبيانات المحل بعد الآن.`, type: 'warning', confirmLabel: 'إبطال' });
    if (answer.choice !== 'confirm') return;
    try {
      await this.service.revoke(c['id']);
      this.notices.success('تم إبطال الاتصال فوراً.');
      this.connections.set((await this.service.connections(this.scope(), 'all')).results);
    } catch {
      this.notices.error('تعذّر إبطال الاتصال.');
    }
  }
}
