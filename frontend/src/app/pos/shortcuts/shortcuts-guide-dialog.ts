import { DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { Router } from '@angular/router';
import { KitDialogFrame } from '../../shared';
import { SHORTCUT_ACTIONS, SHORTCUT_GROUPS } from './shortcut-catalogue';
import { displayCombo } from './key-combo';
import { PosShortcutService } from './pos-shortcut.service';

const FIXED_KEYS = [
  ['Enter', 'تأكيد المسح / الإدخال', 'إضافة الصنف الممسوح أو المظلّل للسلة، وتأكيد النوافذ'],
  ['↑ ↓', 'التنقل بين نتائج البحث', 'تظليل الصنف التالي أو السابق أثناء البحث'],
  ['Esc', 'إغلاق النوافذ', 'إغلاق أي نافذة منبثقة أو تفريغ البحث'],
  ['1 - 9', 'اختيار الحساب البنكي', 'داخل نافذة التحويل البنكي — حسب ترتيب الصناديق'],
] as const;

/** "دليل اختصارات لوحة المفاتيح": the keys as this user has them, by group, and the fixed keys. */
@Component({
  selector: 'app-shortcuts-guide-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="دليل اختصارات لوحة المفاتيح" testId="shortcuts-guide" size="wide">
      @for (g of groups(); track g.title) {
        <section class="guide-group">
          <h3>{{ g.title }}</h3>
          @for (r of g.rows; track r.label) {
            <div class="guide-row"><span>{{ r.label }}</span><b dir="ltr">{{ r.keys }}</b></div>
          }
        </section>
      }
      @if (items().length) {
        <section class="guide-group">
          <h3>اختصارات عناصر المحل</h3>
          @for (r of items(); track r.id) { <div class="guide-row"><span>اختصارٌ لعنصرٍ من عناصر المحل ({{ r.id }})</span><b dir="ltr">{{ r.keys }}</b></div> }
        </section>
      }
      <section class="guide-group">
        <h3>مفاتيح ثابتة داخل الحقول والنوافذ</h3>
        @for (f of fixed; track f[0]) { <div class="guide-row"><span>{{ f[1] }} — {{ f[2] }}</span><b dir="ltr">{{ f[0] }}</b></div> }
      </section>
      <p class="r-muted">{{ reminder() }}</p>
      <div kitDialogActions>
        <button type="button" class="btn" data-testid="guide-customize" (click)="customize()">تخصيص الاختصارات</button>
        <button type="button" class="btn btn--primary" (click)="ref.close()">إغلاق</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: './shortcuts.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ShortcutsGuideDialog {
  protected readonly ref = inject(DialogRef);
  private readonly shortcuts = inject(PosShortcutService);
  private readonly router = inject(Router);
  protected readonly fixed = FIXED_KEYS;
  private readonly shown = (combos: readonly string[]) => combos.map(displayCombo).join(' / ');
  protected readonly groups = computed(() => SHORTCUT_GROUPS.map((g) => ({
    title: g.title,
    rows: SHORTCUT_ACTIONS.filter((a) => a.group === g.id && this.shortcuts.combosFor(a.id).length).map((a) => ({ label: a.label, keys: this.shown(this.shortcuts.combosFor(a.id)) })),
  })).filter((g) => g.rows.length));
  protected readonly items = computed(() => this.shortcuts.dynamicIds().filter((id) => this.shortcuts.combosFor(id).length).map((id) => ({ id, keys: this.shown(this.shortcuts.combosFor(id)) })));
  protected readonly reminder = computed(() => `يفتح هذا الدليل في أي وقت بـ ${this.shown(this.shortcuts.combosFor('tools.help')) || 'اختصاره'}`);

  protected customize(): void {
    this.ref.close();
    void this.router.navigate(['/pos-shortcuts']);
  }
}
