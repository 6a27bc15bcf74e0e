import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { serverMessage } from '../../domain/parties/party-store';
import { ProductCategory, ProductService } from '../../domain/products/product.service';

/** Categories: add, rename, delete (their products stay, without a category). */
@Component({
  selector: 'app-categories-tab',
  template: `
    <div class="p-card">
      <div class="p-row">
        <input class="k-input" placeholder="اسم القسم الجديد" data-testid="category-name" [value]="name()" (input)="name.set($any($event.target).value)" (keydown.enter)="add()" />
        <button type="button" class="btn btn--primary" data-testid="category-add" [disabled]="busy()" (click)="add()">إضافة قسم</button>
      </div>
      <table class="kit-plain-table" data-testid="categories-table">
        <thead><tr><th>القسم</th><th></th></tr></thead>
        <tbody>
          @for (c of list(); track c.id) {
            <tr data-testid="category-row"><td>{{ c.name }}</td>
              <td class="num"><button type="button" class="btn btn--small" data-testid="category-rename" (click)="rename(c)">تعديل</button>
                <button type="button" class="btn btn--small" data-testid="category-delete" (click)="remove(c)">حذف</button></td></tr>
          }
        </tbody>
      </table>
    </div>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CategoriesTabComponent {
  private readonly products = inject(ProductService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly list = signal<ProductCategory[]>([]);
  protected readonly name = signal('');
  protected readonly busy = signal(false);

  constructor() {
    void this.reload();
  }

  private async reload(): Promise<void> {
    this.list.set(await this.products.categories().catch(() => []));
  }

  protected async add(): Promise<void> {
    const name = this.name().trim();
    if (!name || this.busy()) return;
    this.busy.set(true);
    try {
      await this.products.createCategory(name);
      this.name.set('');
      this.notices.success(`أُضيف القسم «${name}»`);
      await this.reload();
    } catch (e) {
      this.notices.error(serverMessage(e, ['name'], 'تعذّر إضافة القسم'));
    } finally {
      this.busy.set(false);
    }
  }

  protected async rename(c: ProductCategory): Promise<void> {
    const answer = await this.confirm.ask({ title: 'تعديل القسم', inputValue: c.name, inputRequired: true, confirmLabel: 'حفظ' });
    if (answer.choice !== 'confirm' || !answer.input.trim()) return;
    await this.products.renameCategory(c, answer.input.trim()).catch((e) => this.notices.error(serverMessage(e, ['name'], 'تعذّر تعديل القسم')));
    await this.reload();
  }

  protected async remove(c: ProductCategory): Promise<void> {
    const answer = await this.confirm.ask({ title: 'حذف القسم', message: `حذف القسم «${c.name}»؟ تبقى أصنافه بلا قسم.`, confirmLabel: 'حذف', deleting: c.name });
    if (answer.choice !== 'confirm') return;
    await this.products.deleteCategory(c.id).catch((e) => this.notices.error(serverMessage(e, [], 'تعذّر حذف القسم')));
    await this.reload();
  }
}
