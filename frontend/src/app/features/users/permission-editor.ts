import { ChangeDetectionStrategy, Component, computed, input, output, signal } from '@angular/core';
import { ALL_CODES, Selection, bulk, exceptionMark, isSensitive, permissionOf, toggle } from './permission-rules';
import { TREE_CATEGORIES, TreeStatus, treeGroups } from './permission-tree';
import { CARD_SECTIONS, MATRIX_ROWS } from './permission-views';

type View = 'cards' | 'matrix' | 'tree';
type BulkAction = keyof typeof bulk;

const COLUMNS = ['عرض', 'إضافة', 'تعديل', 'حذف', 'اعتماد'];
const unique = (codes: Iterable<string | null>) => [...new Set([...codes].filter((c): c is string => c !== null))];
const CARD_CODES = unique(CARD_SECTIONS.flatMap((s) => s.codes));
const MODULES = [...new Set(MATRIX_ROWS.map((r) => r.module))].map((m) => ({ name: m, rows: MATRIX_ROWS.filter((r) => r.module === m) }));

/**
 * The one permission editor of the role screen and the user form: curated
 * cards, the matrix and the full tree over the same selection. Switching a
 * code on brings what it implies; switching it off takes what implies it.
 * Locked codes (those the editor may not grant) cannot be switched on, and
 * each code is marked against the baseline when it is a per-user exception.
 */
@Component({
  selector: 'app-permission-editor',
  templateUrl: './permission-editor.html',
  styleUrl: './permission-editor.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PermissionEditor {
  readonly selected = input<readonly string[]>([]);
  readonly locked = input<readonly string[]>([]);
  readonly baseline = input<readonly string[] | null>(null);
  readonly readonly = input(false);
  readonly selectedChange = output<string[]>();

  protected readonly view = signal<View>('cards');
  protected readonly collapsed = signal<ReadonlySet<string>>(new Set());
  protected readonly category = signal('all');
  protected readonly status = signal<TreeStatus>('all');
  protected readonly search = signal('');
  protected readonly sections = CARD_SECTIONS;
  protected readonly modules = MODULES;
  protected readonly columns = COLUMNS;
  protected readonly categories = TREE_CATEGORIES;

  protected readonly chosen = computed(() => new Set(this.selected()));
  private readonly lockedSet = computed(() => new Set(this.locked()));
  private readonly base = computed(() => { const b = this.baseline(); return b ? new Set(b) : null; });
  protected readonly tree = computed(() => treeGroups(this.chosen(), { category: this.category(), status: this.status(), search: this.search() }));
  /** The codes the current view shows: what the bulk actions act on. */
  private readonly visible = computed(() => {
    switch (this.view()) {
      case 'cards': return CARD_CODES;
      case 'matrix': return unique(MATRIX_ROWS.flatMap((r) => r.codes));
      default: return this.tree().flatMap((g) => g.permissions.map((p) => p.code));
    }
  });
  protected readonly count = computed(() => ALL_CODES.filter((c) => this.chosen().has(c)).length);

  private state(): Selection & { readonly: boolean } {
    return { selected: this.selected(), locked: this.locked(), readonly: this.readonly() };
  }

  private emit(next: string[]): void {
    this.selectedChange.emit([...next].sort());
  }

  protected label(code: string): string {
    return permissionOf(code)?.label ?? code;
  }

  protected sensitive(code: string): boolean {
    return isSensitive(code);
  }

  /** A locked code that is not selected cannot be switched on. */
  protected blocked(code: string): boolean {
    return this.readonly() || (this.lockedSet().has(code) && !this.chosen().has(code));
  }

  protected mark(code: string): 'granted' | 'revoked' | null {
    return exceptionMark(code, this.chosen(), this.base());
  }

  protected flip(code: string | null): void {
    if (!code || this.blocked(code)) return;
    this.emit(toggle(this.state(), code, !this.chosen().has(code)));
  }

  protected apply(action: BulkAction, codes: readonly string[] = this.visible()): void {
    if (this.readonly()) return;
    this.emit(action === 'viewOnly' ? bulk.viewOnly(this.state()) : bulk[action](this.state(), codes));
  }

  protected sectionCount(codes: readonly string[]): number {
    return codes.filter((c) => this.chosen().has(c)).length;
  }

  protected moduleCodes(rows: (typeof MATRIX_ROWS)[number][]): string[] {
    return unique(rows.flatMap((r) => r.codes));
  }

  /** The module's "view only": everything of it off, then its view column on. */
  protected moduleViewOnly(rows: (typeof MATRIX_ROWS)[number][]): void {
    if (this.readonly()) return;
    const off = bulk.clearAll(this.state(), this.moduleCodes(rows));
    this.emit(bulk.selectAll({ ...this.state(), selected: off }, unique(rows.map((r) => r.codes[0]))));
  }

  protected toggleCollapse(key: string): void {
    this.collapsed.update((s) => { const n = new Set(s); if (n.has(key)) n.delete(key); else n.add(key); return n; });
  }

  protected groupFlip(codes: readonly string[], allOn: boolean): void {
    this.apply(allOn ? 'clearAll' : 'selectAll', codes);
  }

  protected codesOf(g: { permissions: readonly { code: string }[] }): string[] {
    return g.permissions.map((p) => p.code);
  }
}
