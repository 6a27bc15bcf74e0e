import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { KitDialogFrame } from '../../shared';
import { Draft, DraftHistory, DraftRevision, HandoffTarget, isTakeoverPending } from './draft';
import { draftErrorText } from './draft-error';
import { draftRef } from './draft-notifications';
import { DraftService } from './draft.service';
import { DraftSession } from './draft-session';
import { overwrittenRev, revisionDiff } from './history-diff';
import { TillDrafts } from './till-drafts.service';

export interface HeldHistoryData {
  draftId: string;
  mode: 'history' | 'handoff';
}

interface Question {
  title: string;
  message: string;
  choices: { label: string; testId: string; run: () => Promise<void> }[];
}

/** A draft's history (restore, resolve, merge) or its hand-over to a colleague. */
@Component({
  selector: 'app-held-history-modal',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="title()" testId="held-history" size="wide">
      @if (subtitle()) { <p class="hist__sub" data-testid="held-history-subtitle">{{ subtitle() }}</p> }
      @if (failed()) { <p class="hist__error" data-testid="held-history-error">{{ failed() }}</p> }
      @if (question(); as q) {
        <div class="hist__question" role="alertdialog" data-testid="held-history-question">
          <b>{{ q.title }}</b><p>{{ q.message }}</p>
          <div class="hist__choices">
            @for (c of q.choices; track c.label) { <button type="button" class="btn btn--small" [attr.data-testid]="c.testId" (click)="answer(c)">{{ c.label }}</button> }
            <button type="button" class="btn btn--small" data-testid="question-cancel" (click)="question.set(null)">إلغاء</button>
          </div>
        </div>
      }
      @if (data.mode === 'history') {
        <ol class="hist__rows" data-testid="held-history-rows">
          @for (r of revisions(); track r.rev) {
            <li class="hist__row" [attr.data-rev]="r.rev" [class.is-head]="r.rev === history()?.draft?.head_rev">
              <div class="hist__head"><b>النسخة {{ r.rev }}</b> · {{ eventText(r) }} · {{ r.user_name || 'زميلك' }}
                @if (r.note) { <span class="muted"> — {{ r.note }}</span> }</div>
              @if (diff(r).length) { <ul class="hist__diff">@for (d of diff(r); track $index) { <li>{{ d }}</li> }</ul> }
              <div class="hist__actions">
                @if (r.status === 'conflict') {
                  <button type="button" class="btn btn--small" [attr.data-testid]="'keep-head-' + r.rev" (click)="keepHead(r)">أبقِ الحالية</button>
                  <button type="button" class="btn btn--small" [attr.data-testid]="'resolve-merge-' + r.rev" (click)="askMerge(r)">ادمجهما</button>
                }
                @if (canRestore() && r.rev !== history()?.draft?.head_rev) {
                  <button type="button" class="btn btn--small" [attr.data-testid]="'restore-' + r.rev" (click)="askRestore(r)">استرجاع</button>
                }
                @if (canRestore() && overwritten(r) !== null) {
                  <button type="button" class="btn btn--small" [attr.data-testid]="'merge-' + r.rev" (click)="askMergeOverwrite(r)">ادمج مع ما كُتب فوقه</button>
                }
              </div>
            </li>
          }
        </ol>
      } @else {
        @if (targets().length) {
          <ul class="hist__targets" data-testid="handoff-targets">
            @for (t of targets(); track t.id) {
              <li><button type="button" class="btn" [attr.data-testid]="'handoff-' + t.id" [disabled]="till.handingOver()" (click)="handOver(t)">
                {{ t.name }} <span class="muted">{{ t.role_name }}</span> @if (t.preferred) { <span class="tag">مقترح</span> }</button></li>
            }
          </ul>
        } @else if (loaded()) {
          <p data-testid="handoff-none">لا زميل يملك صلاحية الفواتير المعلّقة</p>
        }
      }
    </kit-dialog-frame>
  `,
  styles: `
    .hist__sub { margin: 0 0 8px; color: var(--k-muted); }
    .hist__error { color: var(--k-danger, #b00020); }
    .hist__rows { list-style: none; margin: 0; padding: 0; display: grid; gap: 8px; max-height: 60vh; overflow: auto; }
    .hist__row { border: 1px solid var(--k-line); border-radius: 10px; padding: 8px 10px; }
    .hist__row.is-head { border-color: var(--k-accent, #2563eb); }
    .hist__diff { margin: 4px 0; padding-inline-start: 18px; font-size: 13px; }
    .hist__actions, .hist__choices { display: flex; flex-wrap: wrap; gap: 6px; margin-top: 6px; }
    .hist__question { border: 1px solid var(--k-warning, #d97706); border-radius: 10px; padding: 8px 10px; margin-bottom: 8px; }
    .hist__question p { margin: 4px 0; }
    .hist__targets { list-style: none; padding: 0; display: grid; gap: 6px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class HeldHistoryModal {
  protected readonly data = inject<HeldHistoryData>(DIALOG_DATA);
  private readonly ref = inject(DialogRef);
  private readonly drafts = inject(DraftService);
  private readonly session = inject(DraftSession);
  private readonly notices = inject(NoticeService);
  protected readonly till = inject(TillDrafts);
  protected readonly history = signal<DraftHistory | null>(null);
  protected readonly targets = signal<HandoffTarget[]>([]);
  protected readonly loaded = signal(false);
  protected readonly failed = signal('');
  protected readonly question = signal<Question | null>(null);
  private busy = false;

  protected readonly draft = computed(() => this.history()?.draft ?? this.drafts.drafts().find((d) => String(d.id) === this.data.draftId) ?? null);
  protected readonly revisions = computed(() => this.history()?.revisions ?? []);
  protected readonly title = computed(() => {
    const d = this.draft();
    const ref = d ? draftRef(d) : 'الفاتورة';
    return this.data.mode === 'handoff' ? `سلّم ${ref} إلى` : `تاريخ ${ref}`;
  });
  protected readonly subtitle = computed(() => {
    const d = this.draft();
    if (!d) return '';
    return [
      d.head_rev ? `النسخة الحالية ${d.head_rev}` : '', d.approved_rev ? `اعتُمدت النسخة ${d.approved_rev}` : '', d.proforma_rev ? `رأى الزبون النسخة ${d.proforma_rev}` : '',
    ].filter(Boolean).join(' · ');
  });
  protected readonly canRestore = computed(() => {
    const d = this.draft();
    return !!d && !d.approved_at && !d.is_deleted && !d.is_locked && (d.can?.edit !== false || d.can?.resolve === true);
  });

  constructor() {
    void (this.data.mode === 'history' ? this.loadHistory() : this.loadTargets());
  }

  private async loadHistory(): Promise<void> {
    try {
      this.history.set(await this.drafts.history(this.data.draftId));
      this.failed.set('');
    } catch {
      this.failed.set('تعذّرت قراءة التاريخ — تحقّق من الاتصال');
    }
  }

  private async loadTargets(): Promise<void> {
    try {
      this.targets.set(await this.drafts.handoffTargets());
    } catch (error) {
      this.failed.set(draftErrorText(error, 'تعذّر التسليم'));
    } finally {
      this.loaded.set(true);
    }
  }

  protected eventText(r: DraftRevision): string {
    const names: Record<string, string> = {
      created: 'أُنشئت', edited: 'عُدّلت', conflict: 'تعديل متعارض', overwritten: 'كُتب فوقها', merged: 'دُمجت', restored: 'استُرجعت', resolved: 'حُسمت',
    };
    return (names[r.event] ?? r.event) + (r.status === 'conflict' ? ' — لم تُحسم' : '');
  }

  protected diff(r: DraftRevision): string[] {
    return revisionDiff(r.payload, this.history()?.draft?.payload);
  }

  protected overwritten(r: DraftRevision): number | null {
    return r.event === 'overwritten' ? overwrittenRev(r) : null;
  }

  protected async answer(c: Question['choices'][number]): Promise<void> {
    this.question.set(null);
    await c.run();
  }

  /** One change at a time; the answer replaces the screen's copy when the draft is on it. */
  private async act(action: 'resolve' | 'restore', body: Record<string, unknown>, done: string, failure: string): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      const d = await this.drafts.action(this.data.draftId, action, body);
      if (!isTakeoverPending(d)) this.onScreen(d);
      this.notices.success(done);
      await this.loadHistory();
    } catch (error) {
      this.notices.error(draftErrorText(error, failure));
    } finally {
      this.busy = false;
    }
  }

  private onScreen(d: Draft): void {
    if (String(this.session.draft()?.id ?? '') === String(d.id)) this.session.applyFromServer(d);
  }

  protected keepHead(r: DraftRevision): Promise<void> {
    return this.act('resolve', { rev: r.rev, action: 'keep_head' }, 'أُبقيت النسخة الحالية', 'تعذّر الحسم');
  }

  protected askMerge(r: DraftRevision): void {
    this.question.set({
      title: 'حين يختلفان في الصنف نفسه', message: 'أيّ النسختين تُقدَّم؟',
      choices: [
        { label: 'الحالية', testId: 'prefer-head', run: () => this.act('resolve', { rev: r.rev, action: 'merge', prefer: 'head' }, 'حُسم التعارض', 'تعذّر الحسم') },
        { label: `تعديل ${r.user_name || 'زميلك'}`, testId: 'prefer-other', run: () => this.act('resolve', { rev: r.rev, action: 'merge', prefer: 'other' }, 'حُسم التعارض', 'تعذّر الحسم') },
      ],
    });
  }

  protected askRestore(r: DraftRevision): void {
    this.question.set({
      title: `استرجاع النسخة ${r.rev}`, message: 'تصير هذه النسخة الحالية، وما بعدها يبقى في التاريخ.',
      choices: [{ label: 'استرجاع', testId: 'restore-confirm', run: () => this.act('restore', { rev: r.rev }, `استُرجعت النسخة ${r.rev}`, 'تعذّر الاسترجاع') }],
    });
  }

  protected askMergeOverwrite(r: DraftRevision): void {
    const b = this.overwritten(r);
    if (b === null) return;
    const merge = (prefer: 'head' | 'other') => () => this.act('restore', { rev: r.rev, merge_with_rev: b, prefer }, `دُمجت النسختان ${r.rev} و${b}`, 'تعذّر الدمج');
    this.question.set({
      title: `دمج النسخة ${r.rev} مع النسخة ${b}`,
      message: 'تُجمع أصناف وتعديلات النسختين معاً. وإن اختلفا في الصنف نفسه، أيّهما تُقدَّم؟',
      choices: [
        { label: `النسخة ${r.rev}`, testId: 'prefer-head', run: merge('head') },
        { label: `النسخة ${b}`, testId: 'prefer-other', run: merge('other') },
      ],
    });
  }

  protected async handOver(t: HandoffTarget): Promise<void> {
    if (await this.till.handOver(this.data.draftId, t)) this.ref.close(true);
  }
}
