import { ChangeDetectionStrategy, Component, computed, inject, input, output } from '@angular/core';
import { ReadinessService } from './readiness.service';

/** Why a list of a mirrored table is empty while offline, with a way to load it. */
@Component({
  selector: 'app-offline-data-notice',
  template: `
    @if (notice(); as n) {
      <div class="odn odn--{{ n.tone }}" role="note" data-testid="offline-data-notice">
        <strong>{{ n.title }}</strong>
        <p>{{ n.message }}</p>
        @if (emptyLabelAr()) { <p class="muted">{{ emptyLabelAr() }}</p> }
        <div class="odn__actions">
          @if (readiness.isOnline()) {
            <button type="button" class="btn btn--small btn--primary" [disabled]="readiness.isPreparing()" (click)="readiness.prepareForOffline()">{{ readiness.isPreparing() ? 'جارٍ التجهيز…' : 'تجهيز للأوفلاين الآن' }}</button>
          }
          @if (showRetry()) { <button type="button" class="btn btn--small" (click)="retry.emit()">إعادة المحاولة</button> }
        </div>
      </div>
    }
  `,
  styles: `.odn { padding: .7rem; border-radius: .6rem; } .odn--gold { background: #fff8e6; } .odn--red { background: #fdecec; } .odn p { margin: .25rem 0; } .odn__actions { display: flex; gap: .4rem; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OfflineDataNotice {
  readonly tableLabel = input.required<string>();
  readonly emptyLabelAr = input<string>('');
  readonly showRetry = input(true);
  readonly retry = output<void>();
  readonly readiness = inject(ReadinessService);
  readonly notice = computed(() => this.readiness.missingDataNotice(this.tableLabel()));
}
