import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { KitDialogFrame } from '../../shared';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';

/** The favourites in their order: moved up, down, to the top, or taken off the list. */
@Component({
  selector: 'app-till-favorites-order',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame title="ترتيب المفضّلة" testId="favorites-order-dialog">
      <ol class="fav__list">
        @for (f of rows(); track f.id; let i = $index; let last = $last) {
          <li class="fav__row" data-testid="favorite-row">
            <span class="fav__name">{{ f.name }}</span>
            <button type="button" class="btn btn--small" [attr.data-testid]="'favorite-top-' + f.id" [disabled]="i === 0" title="إلى الأعلى" (click)="favorites.setFavoriteTop(f.id)">⤒</button>
            <button type="button" class="btn btn--small" [attr.data-testid]="'favorite-up-' + f.id" [disabled]="i === 0" title="للأعلى" (click)="favorites.moveFavoriteUp(f.id)">↑</button>
            <button type="button" class="btn btn--small" [attr.data-testid]="'favorite-down-' + f.id" [disabled]="last" title="للأسفل" (click)="favorites.moveFavoriteDown(f.id)">↓</button>
            <button type="button" class="btn btn--small" [attr.data-testid]="'favorite-remove-' + f.id" title="حذف من المفضّلة" (click)="remove(f.id, f.name)">×</button>
          </li>
        } @empty {
          <li class="fav__empty">لا أصناف في المفضّلة بعد</li>
        }
      </ol>
    </kit-dialog-frame>
  `,
  styles: `
    .fav__list { list-style: none; margin: 0; padding: 0; display: grid; gap: 4px; min-width: 340px; }
    .fav__row { display: flex; align-items: center; gap: 4px; padding: 4px 8px; border: 1px solid var(--k-line); border-radius: 8px; }
    .fav__name { flex: 1; }
    .fav__empty { color: var(--k-muted); padding: 12px; text-align: center; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FavoritesOrderDialog {
  private readonly catalog = inject(PosCatalogService);
  private readonly confirm = inject(ConfirmService);
  protected readonly favorites = this.catalog.favorites;
  protected readonly rows = computed(() => {
    const byId = this.catalog.productsById();
    return this.favorites.ids().map((id) => ({ id, name: String(byId.get(String(id))?.product_name ?? id) }));
  });

  protected async remove(id: string | number, name: string): Promise<void> {
    const answer = await this.confirm.ask({
      title: 'حذف من المفضّلة', message: `«${name}» من أصناف المفضّلة — الصنف نفسه يبقى في الكتالوج.`, confirmLabel: 'حذف', cancelLabel: 'إلغاء',
    });
    if (answer.choice === 'confirm') await this.favorites.removeFavorite(id);
  }
}
