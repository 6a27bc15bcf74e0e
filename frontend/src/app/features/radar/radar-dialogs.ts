import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { ConfirmService } from '../../core/notices/confirm.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogFrame } from '../../shared/dialog/dialog-frame';
import { learnBody, materialAmountText, ruleLabel } from './radar-rules';
import { RadarService } from './radar.service';

type Rec = Record<string, unknown>;

/** Learning a pattern: permanent or seasonal (30, 60 or 90 days), an optional ceiling and a note. */
@Component({
  selector: 'app-radar-learn-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="تعلّم النمط" testId="radar-learn">
      <label class="opt"><input type="radio" name="scope" data-testid="learn-permanent" [checked]="scope() === 'permanent'" (change)="scope.set('permanent')" />
        <strong>دائم</strong> <small class="muted">هذا طبيعي دائماً في المحل</small></label>
      <label class="opt"><input type="radio" name="scope" data-testid="learn-seasonal" [checked]="scope() === 'seasonal'" (change)="scope.set('seasonal')" />
        <strong>موسمي / مؤقت</strong> <small class="muted">ينتهي تلقائياً بعد مدة</small></label>
      @if (scope() === 'seasonal') {
        <select class="k-input" data-testid="learn-days" [value]="'' + days()" (change)="days.set(+$any($event.target).value)">
          @for (d of [30, 60, 90]; track d) { <option [value]="'' + d">{{ d }} يوماً</option> }
        </select>
      }
      <input class="k-input" inputmode="decimal" placeholder="سقف مقبول (اختياري)" data-testid="learn-ceiling" [value]="ceiling()" (input)="ceiling.set($any($event.target).value)" />
      <input class="k-input" placeholder="ملاحظة (اختياري)" [value]="note()" (input)="note.set($any($event.target).value)" />
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="learn-save" [disabled]="busy()" (click)="save()">تعلّم</button>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `.opt { display: flex; gap: 8px; align-items: center; margin: 6px 0; } .k-input { width: 100%; margin-top: 6px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class RadarLearnDialog {
  private readonly id = inject<string>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<boolean>>(DialogRef);
  private readonly radar = inject(RadarService);
  private readonly notices = inject(NoticeService);
  protected readonly scope = signal<'permanent' | 'seasonal'>('permanent');
  protected readonly days = signal(30);
  protected readonly ceiling = signal('');
  protected readonly note = signal('');
  protected readonly busy = signal(false);

  protected async save(): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      const r = await this.radar.learn(this.id, learnBody(this.scope(), this.days(), this.ceiling(), this.note()));
      const n = Number(r.updated_alerts_count) || 0;
      this.notices.success('تم تعلّم النمط', n > 1 ? `صار هذا النمط معتاداً وتم تحديث ${n} تنبيهات مشابهة` : 'صار هذا النمط معتاداً في المحل ولن يزعجك مستقبلاً');
      this.ref.close(true);
    } catch {
      this.notices.error('تعذّر تعلّم النمط');
    } finally {
      this.busy.set(false);
    }
  }
}

const CATEGORIES: readonly (readonly [string, string, string])[] = [
  ['sales', 'المبيعات والزبائن', 'الفواتير، الخصومات، المرتجعات، وحدود الزبائن'],
  ['purchases', 'المشتريات والموردون', 'أسعار الشراء، التكرار، البونص، وحسابات الموردين'],
  ['cashbox', 'الصندوق والمخزون', 'الأرصدة السالبة، المصاريف، والفروقات المفاجئة'],
  ['integrity', 'سلامة النظام', 'التسلسل الزمني، التواريخ غير المعتادة، والقيود اليدوية'],
];

const int = (v: unknown, lo: number, hi: number, fallback: number) => {
  const n = Number(v);
  return Number.isInteger(n) && n >= lo && n <= hi ? n : fallback;
};

/** The radar's settings: every field saved at once; the last category cannot be switched off. */
@Component({
  selector: 'app-radar-settings-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="إعدادات الرادار" testId="radar-settings" size="wide">
      @if (form(); as f) {
        <div class="grid">
          <label>الحساسية <input class="k-input" type="number" min="0" max="100" [value]="f['sensitivity']" (input)="set('sensitivity', +$any($event.target).value)" /></label>
          <label>فترة المقارنة
            <select class="k-input" [value]="'' + f['rolling_days']" (change)="set('rolling_days', +$any($event.target).value)"><option value="60">60 يوماً</option><option value="90">90 يوماً</option></select>
          </label>
          <label>أقل عدد مستندات <input class="k-input" type="number" min="1" max="100" [value]="f['min_history_docs']" (input)="set('min_history_docs', +$any($event.target).value)" /></label>
          <label>أقل مبلغ مؤثر <input class="k-input" inputmode="decimal" data-testid="settings-material" [value]="f['min_material_amount']" (input)="set('min_material_amount', $any($event.target).value)" /></label>
          <label><input type="checkbox" [checked]="f['auto_detect_work_hours']" (change)="set('auto_detect_work_hours', $any($event.target).checked)" /> اكتشاف ساعات الدوام تلقائياً</label>
          <label>بداية الدوام <input class="k-input" type="number" min="0" max="23" [value]="f['work_start_hour']" (input)="set('work_start_hour', +$any($event.target).value)" /></label>
          <label>نهاية الدوام <input class="k-input" type="number" min="0" max="23" [value]="f['work_end_hour']" (input)="set('work_end_hour', +$any($event.target).value)" /></label>
          <label><input type="checkbox" [checked]="f['telegram_critical_enabled']" (change)="set('telegram_critical_enabled', $any($event.target).checked)" /> إرسال العاجل إلى تيليجرام</label>
        </div>
        <h3>الأقسام</h3>
        @for (c of categories; track c[0]) {
          <label class="cat"><input type="checkbox" [attr.data-testid]="'settings-cat-' + c[0]" [checked]="enabled().includes(c[0])" (change)="toggleCategory(c[0], $any($event.target))" />
            <strong>{{ c[1] }}</strong> <small class="muted">{{ c[2] }}</small></label>
        }
        @if (muted().length) {
          <h3>القواعد المكتومة</h3>
          @for (code of muted(); track code) {
            <div class="cat"><span>{{ label(code) }}</span><button type="button" class="btn btn--small" data-testid="settings-unmute" (click)="unmute(code)">إلغاء الكتم</button></div>
          }
        }
      } @else { <p class="muted">جارٍ التحميل…</p> }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="settings-save" [disabled]="busy() || !form()" (click)="save()">حفظ</button>
        <button type="button" class="btn" (click)="ref.close()">إغلاق</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `.grid { display: grid; grid-template-columns: 1fr 1fr; gap: 8px; } label { display: flex; flex-direction: column; gap: 2px; font-size: 13px; } .cat { display: flex; flex-direction: row; gap: 8px; align-items: center; margin: 4px 0; } h3 { font-size: 14px; margin: 12px 0 4px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class RadarSettingsDialog {
  protected readonly ref = inject<DialogRef<boolean>>(DialogRef);
  private readonly radar = inject(RadarService);
  private readonly notices = inject(NoticeService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly categories = CATEGORIES;
  protected readonly form = signal<Rec | null>(null);
  protected readonly enabled = signal<string[]>([]);
  protected readonly muted = signal<string[]>([]);
  protected readonly busy = signal(false);
  protected readonly label = (code: string) => ruleLabel(code);

  constructor() {
    void this.radar.config().then((c) => {
      const decimals = this.settings.shopDecimals();
      this.form.set({
        sensitivity: int(c['sensitivity'], 0, 100, 50), rolling_days: c['rolling_days'] === 60 ? 60 : 90, min_history_docs: int(c['min_history_docs'], 1, 100, 10),
        min_material_amount: materialAmountText(c['min_material_amount'] ?? '20', decimals) ?? materialAmountText('20', decimals),
        auto_detect_work_hours: c['auto_detect_work_hours'] !== false, work_start_hour: int(c['work_start_hour'], 0, 23, 7), work_end_hour: int(c['work_end_hour'], 0, 23, 23),
        telegram_critical_enabled: c['telegram_critical_enabled'] !== false,
      });
      const cats = Array.isArray(c['enabled_categories']) ? (c['enabled_categories'] as string[]) : CATEGORIES.map((x) => x[0]);
      this.enabled.set(cats.length ? cats : CATEGORIES.map((x) => x[0]));
      this.muted.set(Array.isArray(c['muted_rule_codes']) ? (c['muted_rule_codes'] as string[]) : []);
    }, () => this.notices.error('تعذّر حفظ إعدادات الرادار'));
  }

  protected set(key: string, value: unknown): void {
    this.form.update((f) => (f ? { ...f, [key]: value } : f));
  }

  protected toggleCategory(code: string, box: HTMLInputElement): void {
    const on = this.enabled();
    if (!box.checked && on.length === 1 && on[0] === code) {
      box.checked = true;
      this.notices.warning('يلزم بقاء قسم واحد مفعّل على الأقل');
      return;
    }
    this.enabled.set(box.checked ? [...on, code] : on.filter((c) => c !== code));
  }

  protected async unmute(code: string): Promise<void> {
    const next = this.muted().filter((c) => c !== code);
    try {
      await this.radar.patchConfig({ muted_rule_codes: next });
      this.muted.set(next);
      this.notices.success('أُلغي كتم القاعدة', 'سيعود الرادار لتنبيهك عنها في الفحص القادم');
    } catch {
      this.notices.error('تعذّر إلغاء الكتم');
    }
  }

  protected async save(): Promise<void> {
    const f = this.form();
    if (!f || this.busy()) return;
    const amount = materialAmountText(f['min_material_amount'], this.settings.shopDecimals());
    if (amount === null) {
      this.notices.error('تعذّر حفظ إعدادات الرادار', 'أقل مبلغ مؤثر يجب أن يكون رقماً غير سالب.');
      return;
    }
    this.busy.set(true);
    try {
      await this.radar.patchConfig({
        ...f, sensitivity: int(f['sensitivity'], 0, 100, 50), min_history_docs: int(f['min_history_docs'], 1, 100, 10),
        work_start_hour: int(f['work_start_hour'], 0, 23, 7), work_end_hour: int(f['work_end_hour'], 0, 23, 23),
        min_material_amount: amount, enabled_categories: this.enabled(), muted_rule_codes: this.muted(),
      });
      this.notices.success('تم حفظ إعدادات الرادار');
      this.ref.close(true);
    } catch {
      this.notices.error('تعذّر حفظ إعدادات الرادار');
    } finally {
      this.busy.set(false);
    }
  }
}

/** The learned patterns: paged by 50, paused, re-enabled or deleted. */
@Component({
  selector: 'app-radar-patterns-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="الأنماط المتعلَّمة" testId="radar-patterns" size="wide">
      <label><input type="checkbox" [checked]="activeOnly()" (change)="activeOnly.set($any($event.target).checked); load(true)" /> النشطة فقط</label>
      <ul class="list">
        @for (p of rows(); track p['id']) {
          <li data-testid="radar-pattern"><strong>{{ p['entity_label'] || p['rule_code'] }}</strong> <small class="muted">{{ label('' + p['rule_code']) }} — {{ p['scope'] === 'seasonal' ? 'موسمي ' + p['expires_days'] + ' يوماً' : 'دائم' }}</small>
            <button type="button" class="btn btn--small" (click)="toggle(p)">{{ p['is_active'] ? 'إيقاف مؤقت' : 'تفعيل' }}</button>
            <button type="button" class="btn btn--small" (click)="remove(p)">حذف</button></li>
        } @empty { <li class="muted">لا توجد أنماط متعلَّمة.</li> }
      </ul>
      @if (next()) { <button type="button" class="btn btn--small" (click)="load(false)">المزيد</button> }
      <div kitDialogActions><button type="button" class="btn" (click)="ref.close()">إغلاق</button></div>
    </kit-dialog-frame>
  `,
  styles: `.list { list-style: none; padding: 0; } li { display: flex; gap: 8px; align-items: center; padding: 6px 0; border-bottom: 1px solid var(--k-line); flex-wrap: wrap; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class RadarPatternsDialog {
  protected readonly ref = inject(DialogRef);
  private readonly radar = inject(RadarService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly rows = signal<Rec[]>([]);
  protected readonly activeOnly = signal(false);
  protected readonly next = signal(false);
  private page = 1;
  protected readonly label = (code: string) => ruleLabel(code);

  constructor() {
    void this.load(true);
  }

  protected async load(reset: boolean): Promise<void> {
    const page = reset ? 1 : this.page + 1;
    try {
      const r = await this.radar.tolerances(page, this.activeOnly());
      this.page = page;
      this.rows.set(reset ? r.results : [...this.rows(), ...r.results]);
      this.next.set(!!r.next);
    } catch {
      if (!reset) this.notices.error('تعذّر تحميل المزيد من الأنماط');
    }
  }

  protected async toggle(p: Rec): Promise<void> {
    const on = !p['is_active'];
    try {
      await this.radar.setTolerance(String(p['id']), on);
      this.rows.update((l) => l.map((x) => (x === p ? { ...x, is_active: on } : x)));
      this.notices.success(on ? 'تم تفعيل النمط المتعلَّم' : 'تم إيقاف النمط مؤقتاً');
    } catch { /* the request's own notice */ }
  }

  protected async remove(p: Rec): Promise<void> {
    const answer = await this.confirm.ask({
      title: 'حذف النمط المتعلَّم نهائياً',
      message: `هل تريد حذف الاستثناء «${p['entity_label'] || p['rule_code']}»؟ سيعود الرادار لتنبيهك إذا تكرر لاحقاً.`,
      confirmLabel: 'حذف', type: 'warning',
    });
    if (answer.choice !== 'confirm') return;
    try {
      await this.radar.deleteTolerance(String(p['id']));
      this.rows.update((l) => l.filter((x) => x !== p));
      this.notices.success('تم حذف النمط المتعلَّم');
    } catch { /* the request's own notice */ }
  }
}
