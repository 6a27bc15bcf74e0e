import { ChangeDetectionStrategy, Component, ElementRef, computed, effect, inject, input, output, signal, untracked, viewChild } from '@angular/core';
import { LatLng } from './storefront-rules';
import { DEFAULT_VIEW, MAP_TILE_URL, MapLook, MapView, clampZoom, panned, pixelOf, pointAt, tilesFor } from './map-tiles';

/** A pointer that moved this far is a drag, not a click. */
const DRAG_PX = 6;
const HEIGHT = 300;

/** The shop's place on a map of tiles: drag to pan, click to place the pin, buttons to zoom. */
@Component({
  selector: 'app-storefront-location-picker',
  template: `
    <div #frame class="map" dir="ltr" data-testid="location-map" [class.map--locked]="readonly()"
      (pointerdown)="down($event)" (pointermove)="move($event)" (pointerup)="up($event)" (pointercancel)="start = null">
      @for (t of tiles(); track t.key) {
        @if (!failed().has(t.url)) {
          <img class="map__tile" alt="" draggable="false" data-testid="map-tile" [src]="t.url" [style.left.px]="t.left" [style.top.px]="t.top" (error)="hide(t.url)" />
        }
      }
      @if (pinAt(); as p) { <span class="map__pin" data-testid="map-pin" [style.left.px]="p.x" [style.top.px]="p.y" aria-hidden="true"></span> }
      <div class="map__zoom">
        <button type="button" aria-label="تكبير" data-testid="map-zoom-in" (pointerdown)="$event.stopPropagation()" (click)="zoomBy(1)">+</button>
        <button type="button" aria-label="تصغير" data-testid="map-zoom-out" (pointerdown)="$event.stopPropagation()" (click)="zoomBy(-1)">−</button>
      </div>
    </div>
  `,
  styles: `
    .map { position: relative; height: ${HEIGHT}px; overflow: hidden; border-radius: 10px; background: #e5e3dc; cursor: crosshair; touch-action: none; user-select: none; }
    .map--locked { cursor: default; }
    .map__tile { position: absolute; width: 256px; height: 256px; pointer-events: none; }
    .map__pin { position: absolute; width: 18px; height: 18px; margin: -18px 0 0 -9px; border-radius: 50% 50% 50% 0; transform: rotate(-45deg); background: #dc2626; border: 2px solid #fff; box-shadow: 0 1px 3px rgb(0 0 0 / 40%); }
    .map__zoom { position: absolute; top: 8px; left: 8px; display: grid; gap: 4px; }
    .map__zoom button { width: 30px; height: 30px; border-radius: 6px; border: 1px solid #cbd5e1; background: #fff; font-size: 18px; cursor: pointer; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class LocationPickerComponent {
  private readonly template = inject(MAP_TILE_URL);
  readonly pin = input<LatLng | null>(null);
  /** Where to look: each new value recentres the map. */
  readonly view = input<MapLook | null>(null);
  readonly readonly = input(false);
  readonly placed = output<LatLng>();
  private readonly frame = viewChild.required<ElementRef<HTMLElement>>('frame');
  private readonly width = signal(600);
  protected readonly current = signal<MapView>(DEFAULT_VIEW);
  protected readonly failed = signal<ReadonlySet<string>>(new Set());
  protected start: { x: number; y: number; view: MapView; dragging: boolean } | null = null;

  protected readonly tiles = computed(() => tilesFor(this.current(), this.width(), HEIGHT, this.template));
  protected readonly pinAt = computed(() => {
    const p = this.pin();
    return p ? pixelOf(this.current(), this.width(), HEIGHT, p) : null;
  });

  constructor() {
    effect(() => {
      const v = this.view();
      if (!v) return;
      untracked(() => this.current.update((c) => ({ lat: v.lat, lng: v.lng, zoom: clampZoom(v.zoom ?? (c.zoom < 15 ? 16 : c.zoom)) })));
    });
    effect((onCleanup) => {
      const el = this.frame().nativeElement;
      const measure = () => this.width.set(el.clientWidth || 600);
      measure();
      const watch = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
      watch?.observe(el);
      onCleanup(() => watch?.disconnect());
    });
  }

  protected hide(url: string): void {
    this.failed.update((s) => new Set(s).add(url));
  }

  protected zoomBy(step: number): void {
    this.current.update((v) => ({ ...v, zoom: clampZoom(v.zoom + step) }));
  }

  protected down(e: PointerEvent): void {
    this.start = { x: e.clientX, y: e.clientY, view: this.current(), dragging: false };
    (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
  }

  protected move(e: PointerEvent): void {
    const s = this.start;
    if (!s) return;
    const dx = e.clientX - s.x;
    const dy = e.clientY - s.y;
    if (!s.dragging && Math.hypot(dx, dy) < DRAG_PX) return;
    s.dragging = true;
    this.current.set(panned(s.view, dx, dy));
  }

  protected up(e: PointerEvent): void {
    const s = this.start;
    this.start = null;
    if (!s || s.dragging || this.readonly()) return;
    const box = this.frame().nativeElement.getBoundingClientRect();
    this.placed.emit(pointAt(this.current(), this.width(), HEIGHT, e.clientX - box.left, e.clientY - box.top));
  }
}
