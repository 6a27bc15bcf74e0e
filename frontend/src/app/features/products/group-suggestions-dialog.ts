import { DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { KitDialogFrame, KitFormField } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { GroupSuggestion, VariantGroupService } from './variant-group.service';

/** The server's grouping suggestions: review one in the wizard, dismiss it, or teach a variant word. */
@Component({
  selector: 'app-group-suggestions-dialog',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame title="اقتراحات التجميع" testId="group-suggestions" size="wide">
      @if (loading()) { <p class="muted">جارٍ التحميل…</p> }
      @else if (!list().length) { <p class="muted" data-testid="suggestions-empty">لا اقتراحات الآن.</p> }
      <ul class="gs-list">
        @for (s of list(); track s.key) {
          <li data-testid="suggestion">
            <div><strong data-testid="suggestion-name">{{ s.parent_name }}</strong>
              <span class="muted"> — {{ labels(s) }}</span></div>
            <button type="button" class="btn btn--small btn--primary" data-testid="suggestion-review" (click)="ref.close(s)">مراجعة</button>
            <button type="button" class="btn btn--small" data-testid="suggestion-dismiss" (click)="dismiss(s)">تجاهل</button>
          </li>
        }
      </ul>
      <kit-form-field label="علّم كلمةً تفرّق المتغيّرات (لون، نكهة…)">
        <div class="p-row">
          <input class="k-input" data-testid="variant-word" [value]="word()" (input)="word.set($any($event.target).value)" (keydown.enter)="teach()" />
          <button type="button" class="btn" data-testid="variant-word-add" [disabled]="word().trim() === ''" (click)="teach()">تعليم</button>
        </div>
      </kit-form-field>
      @if (error()) { <p class="p-error" role="alert" data-testid="dialog-error">{{ error() }}</p> }
      <div kitDialogActions><button type="button" class="btn" (click)="ref.close(undefined)">إغلاق</button></div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  styles: `.gs-list { list-style: none; margin: 0 0 12px; padding: 0; max-height: 320px; overflow: auto; }
    .gs-list li { display: grid; grid-template-columns: 1fr auto auto; gap: 8px; align-items: center; padding: 6px 0; border-bottom: 1px solid var(--k-border); }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class GroupSuggestionsDialog {
  protected readonly ref = inject<DialogRef<GroupSuggestion | undefined>>(DialogRef);
  private readonly groups = inject(VariantGroupService);
  private readonly notices = inject(NoticeService);
  protected readonly list = signal<GroupSuggestion[]>([]);
  protected readonly loading = signal(true);
  protected readonly word = signal('');
  protected readonly error = signal<string | null>(null);

  constructor() {
    void this.load();
  }

  protected labels(s: GroupSuggestion): string {
    return s.products.map((p) => p.label).join('، ');
  }

  private async load(): Promise<void> {
    this.loading.set(true);
    try {
      this.list.set(await this.groups.suggestions());
    } catch (e) {
      this.error.set(serverMessage(e, [], 'تعذّر تحميل الاقتراحات'));
    } finally {
      this.loading.set(false);
    }
  }

  protected async dismiss(s: GroupSuggestion): Promise<void> {
    try {
      await this.groups.dismiss(s.key);
      this.list.set(this.list().filter((x) => x.key !== s.key));
    } catch (e) {
      this.error.set(serverMessage(e, ['key'], 'تعذّر تجاهل الاقتراح'));
    }
  }

  protected async teach(): Promise<void> {
    const word = this.word().trim();
    if (word === '') return;
    this.error.set(null);
    try {
      await this.groups.teachWord(word);
      this.notices.success(`صارت «${word}» كلمة متغيّر`);
      this.word.set('');
      await this.load();
    } catch (e) {
      this.error.set(serverMessage(e, ['word'], 'تعذّر حفظ الكلمة'));
    }
  }
}
