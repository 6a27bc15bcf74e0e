import { ChangeDetectionStrategy, Component } from '@angular/core';
import { KitWorkspaceHeader, TabbedWorkspace, WorkspaceTab } from '../../shared';
import { CATALOGUE_PERMISSION } from './catalogue-ahead';
import { CategoriesTabComponent } from './categories-tab';
import { LabelsTabComponent } from './labels-tab';
import { ProductCatalogComponent } from './product-catalog';
import { ProductionTabComponent } from './production-tab';

const TABS: readonly WorkspaceTab[] = [
  { id: 'catalog', label: 'دليل الأصناف', permission: CATALOGUE_PERMISSION },
  { id: 'categories', label: 'الأقسام', permission: ['products.categories', 'products.edit'] },
  { id: 'recipes', label: 'التصنيع والإنتاج', permission: ['products.produce', 'products.edit'] },
  { id: 'labels', label: 'ملصقات الباركود', permission: ['products.view', 'products.edit'] },
];

/** The products workspace: the catalogue, categories, production and labels. */
@Component({
  selector: 'app-products-workspace',
  imports: [KitWorkspaceHeader, ProductCatalogComponent, CategoriesTabComponent, ProductionTabComponent, LabelsTabComponent],
  template: `
    <section class="p-screen" data-testid="products-workspace">
      <kit-workspace-header heading="الأصناف" subtitle="دليل الأصناف، الأقسام، التصنيع، وملصقات الباركود" [tabs]="visible()" [active]="tab()" (choose)="choose($event)" />
      @if (seen().has('catalog')) { <div [hidden]="tab() !== 'catalog'"><app-product-catalog /></div> }
      @if (seen().has('categories')) { <div [hidden]="tab() !== 'categories'"><app-categories-tab /></div> }
      @if (seen().has('recipes')) { <div [hidden]="tab() !== 'recipes'"><app-production-tab /></div> }
      @if (seen().has('labels')) { <div [hidden]="tab() !== 'labels'"><app-labels-tab /></div> }
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ProductsWorkspaceComponent extends TabbedWorkspace {
  constructor() {
    super(TABS);
  }
}
