import { HttpClient } from '@angular/common/http';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { Router } from '@angular/router';
import { firstValueFrom } from 'rxjs';
import { NoticeService } from '../../core/notices/notice.service';
import { serverMessage } from '../../domain/parties/party-store';
import { CSV_COLUMNS, IMPORT_FAILED, csvProblem } from './csv-check';
import { ProductService } from '../../domain/products/product.service';
import { KitFileInput } from '../../shared';

interface ImportResult {
  created_count: number;
  updated_count: number;
  errors: string[];
}

/** Importing products from a UTF-8 CSV file in the template's columns. */
@Component({
  imports: [KitFileInput],
  selector: 'app-product-import',
  template: `
    <section class="p-screen p-form" data-testid="product-import">
      <header class="p-head"><h1>استيراد الأصناف (CSV)</h1></header>
      <div class="p-card">
        <p class="p-note">ملف CSV أو TXT بترميز UTF-8، بالأعمدة بهذا الترتيب: {{ columns }}</p>
        <div class="p-row">
          <kit-file-input accept=".csv,.txt,text/csv,text/plain" testId="import-file" (picked)="pick($any($event.target))" />
          <button type="button" class="btn btn--primary" data-testid="import-submit" [disabled]="!file() || busy()" (click)="upload()">استيراد</button>
          <button type="button" class="btn" data-testid="import-template" (click)="template()">تنزيل القالب</button>
          <button type="button" class="btn" (click)="router.navigate(['/products'])">رجوع</button>
        </div>
        @if (error()) { <p class="p-error" role="alert" data-testid="import-error">{{ error() }}</p> }
        @if (result(); as r) {
          <p data-testid="import-result">أُضيف {{ r.created_count }} وعُدّل {{ r.updated_count }}</p>
          @if (r.errors.length) {
            <p>ملاحظات وأخطاء بعض الأسطر:</p>
            <ul data-testid="import-errors">@for (e of r.errors; track $index) { <li>{{ e }}</li> }</ul>
          }
        }
      </div>
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ProductImportComponent {
  protected readonly router = inject(Router);
  private readonly http = inject(HttpClient);
  private readonly products = inject(ProductService);
  private readonly notices = inject(NoticeService);
  protected readonly columns = CSV_COLUMNS.join('، ');
  protected readonly file = signal<File | null>(null);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly result = signal<ImportResult | null>(null);

  protected pick(input: HTMLInputElement): void {
    this.file.set(input.files?.[0] ?? null);
    this.error.set(null);
    this.result.set(null);
  }

  protected async upload(): Promise<void> {
    const file = this.file();
    if (!file || this.busy()) return;
    this.busy.set(true);
    this.error.set(null);
    try {
      const problem = csvProblem(new Uint8Array(await file.arrayBuffer()));
      if (problem) {
        this.error.set(problem);
        return;
      }
      const form = new FormData();
      form.append('file', file, file.name);
      const reply = await firstValueFrom(this.http.post<ImportResult>(this.products.url('products/import_csv/'), form));
      this.result.set({ created_count: reply.created_count ?? 0, updated_count: reply.updated_count ?? 0, errors: reply.errors ?? [] });
      this.products.invalidate();
      this.notices.success(`تم استيراد الأصناف: ${reply.created_count ?? 0} جديد و${reply.updated_count ?? 0} معدّل`);
    } catch (e) {
      this.error.set(serverMessage(e, ['file'], IMPORT_FAILED));
    } finally {
      this.busy.set(false);
    }
  }

  protected async template(): Promise<void> {
    const blob = await firstValueFrom(this.http.get(this.products.url('products/download_template/'), { responseType: 'blob' })).catch(() => null);
    if (!blob) {
      this.notices.error('تعذّر تنزيل القالب');
      return;
    }
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = 'products_template.csv';
    a.click();
    URL.revokeObjectURL(a.href);
  }
}
