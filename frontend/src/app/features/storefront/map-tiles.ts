import { InjectionToken } from '@angular/core';
import { LatLng } from './storefront-rules';

/** Raster tiles of the zoom/x/y scheme in Web Mercator. */
export const TILE_SIZE = 256;
export const MIN_ZOOM = 5;
export const MAX_ZOOM = 18;
const MAX_LAT = 85.05112878;

export interface MapView extends LatLng {
  zoom: number;
}

/** A place to look at; without a zoom the map keeps its own, raised to 16 when below 15. */
export interface MapLook extends LatLng {
  zoom?: number;
}

export const DEFAULT_VIEW: MapView = { lat: 31.5017, lng: 34.4668, zoom: 13 };

/** Where the map's tiles come from ({z}, {x} and {y} filled in); a device may point it at its own tile server. */
export const MAP_TILE_URL = new InjectionToken<string>('MAP_TILE_URL', {
  providedIn: 'root',
  factory: () => globalThis.localStorage?.getItem('kesto_map_tiles') || 'https://tile.openstreetmap.org/{z}/{x}/{y}.png',
});

export const clampZoom = (z: number) => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Math.round(z)));

/** A point's position in world pixels at a zoom. */
export function project(p: LatLng, zoom: number): { x: number; y: number } {
  const size = TILE_SIZE * 2 ** zoom;
  const lat = Math.max(-MAX_LAT, Math.min(MAX_LAT, p.lat));
  const sin = Math.sin((lat * Math.PI) / 180);
  return { x: ((p.lng + 180) / 360) * size, y: (0.5 - Math.log((1 + sin) / (1 - sin)) / (4 * Math.PI)) * size };
}

/** World pixels back to a point. */
export function unproject(x: number, y: number, zoom: number): LatLng {
  const size = TILE_SIZE * 2 ** zoom;
  const lng = (x / size) * 360 - 180;
  const n = Math.PI - (2 * Math.PI * y) / size;
  return { lat: (180 / Math.PI) * Math.atan(Math.sinh(n)), lng };
}

export interface PlacedTile {
  key: string;
  url: string;
  left: number;
  top: number;
}

/** The tiles covering a width × height view centred on the view's point, each placed from the view's top left. */
export function tilesFor(view: MapView, width: number, height: number, template: string): PlacedTile[] {
  const c = project(view, view.zoom);
  const left = c.x - width / 2;
  const top = c.y - height / 2;
  const count = 2 ** view.zoom;
  const tiles: PlacedTile[] = [];
  for (let ty = Math.floor(top / TILE_SIZE); ty <= Math.floor((top + height) / TILE_SIZE); ty++) {
    if (ty < 0 || ty >= count) continue;
    for (let tx = Math.floor(left / TILE_SIZE); tx <= Math.floor((left + width) / TILE_SIZE); tx++) {
      const x = ((tx % count) + count) % count;
      tiles.push({
        key: `${view.zoom}/${tx}/${ty}`, left: tx * TILE_SIZE - left, top: ty * TILE_SIZE - top,
        url: template.replace('{z}', String(view.zoom)).replace('{x}', String(x)).replace('{y}', String(ty)),
      });
    }
  }
  return tiles;
}

/** A point of the view (pixels from its top left) as coordinates. */
export function pointAt(view: MapView, width: number, height: number, px: number, py: number): LatLng {
  const c = project(view, view.zoom);
  return unproject(c.x - width / 2 + px, c.y - height / 2 + py, view.zoom);
}

/** Where a point falls in the view, in pixels from its top left. */
export function pixelOf(view: MapView, width: number, height: number, p: LatLng): { x: number; y: number } {
  const c = project(view, view.zoom);
  const q = project(p, view.zoom);
  return { x: q.x - c.x + width / 2, y: q.y - c.y + height / 2 };
}

/** The view moved by a drag of dx, dy pixels: the map follows the pointer. */
export function panned(view: MapView, dx: number, dy: number): MapView {
  const c = project(view, view.zoom);
  const p = unproject(c.x - dx, c.y - dy, view.zoom);
  const lat = Math.max(-MAX_LAT, Math.min(MAX_LAT, p.lat));
  return { ...view, lat, lng: ((((p.lng + 180) % 360) + 360) % 360) - 180 };
}

/** The map service's embedded view of a pin: zoom kept within 3..20 and at least 15. */
export function embedLinkFor(p: LatLng, zoom: number): string {
  const z = Math.max(15, Math.min(20, Math.max(3, Math.round(zoom))));
  return `https://maps.google.com/maps?q=${p.lat},${p.lng}&z=${z}&hl=ar&output=embed`;
}
