import { describe, expect, it } from 'vitest';
import { DEFAULT_VIEW, embedLinkFor, panned, pixelOf, pointAt, project, tilesFor, unproject } from './map-tiles';

describe('the map in Web Mercator', () => {
  it.each([
    [{ lat: 0, lng: 0 }, 0, { x: 128, y: 128 }],
    [{ lat: 85.05112878, lng: 180 }, 0, { x: 256, y: 0 }],
    // Beyond the projection's edge the latitude is held at it.
    [{ lat: 89, lng: -180 }, 1, { x: 0, y: 0 }],
  ])('%j at zoom %i', (p, zoom, pixel) => {
    const q = project(p, zoom);
    expect(q.x).toBeCloseTo(pixel.x, 4);
    expect(q.y).toBeCloseTo(pixel.y, 4);
  });

  it('comes back to the same point from its pixels', () => {
    const p = { lat: 31.5326, lng: 35.0998 };
    const q = project(p, 16);
    const back = unproject(q.x, q.y, 16);
    expect(back.lat).toBeCloseTo(p.lat, 9);
    expect(back.lng).toBeCloseTo(p.lng, 9);
  });

  it('covers the view with the tiles around the centre and names them in the template', () => {
    const tiles = tilesFor(DEFAULT_VIEW, 600, 300, 'http://127.0.0.1:9/t/{z}/{x}/{y}.png');
    // Gaza at zoom 13 lies in tile 4880/3340.
    expect(tiles.some((t) => t.url === 'http://127.0.0.1:9/t/13/4880/3340.png')).toBe(true);
    const xs = new Set(tiles.map((t) => t.left));
    const ys = new Set(tiles.map((t) => t.top));
    expect(tiles).toHaveLength(xs.size * ys.size);
    for (const t of tiles) {
      expect(t.left).toBeGreaterThan(-256);
      expect(t.left).toBeLessThan(600);
      expect(t.top).toBeGreaterThan(-256);
      expect(t.top).toBeLessThan(300);
    }
  });

  it('reads a click as the point under it, and draws the pin back there', () => {
    const p = pointAt(DEFAULT_VIEW, 600, 300, 300, 150);
    expect(p.lat).toBeCloseTo(DEFAULT_VIEW.lat, 9);
    expect(p.lng).toBeCloseTo(DEFAULT_VIEW.lng, 9);
    const q = pointAt(DEFAULT_VIEW, 600, 300, 420, 40);
    const px = pixelOf(DEFAULT_VIEW, 600, 300, q);
    expect(px.x).toBeCloseTo(420, 6);
    expect(px.y).toBeCloseTo(40, 6);
  });

  it('pans with the pointer: dragging to the right shows what lies to the west', () => {
    const moved = panned(DEFAULT_VIEW, 100, 0);
    expect(moved.lng).toBeLessThan(DEFAULT_VIEW.lng);
    expect(moved.lat).toBeCloseTo(DEFAULT_VIEW.lat, 9);
    expect(moved.zoom).toBe(13);
  });

  it.each([[13, 15], [17, 17], [22, 20]])('embeds the pin at zoom %i as %i', (zoom, z) => {
    expect(embedLinkFor({ lat: 31.5, lng: 34.46 }, zoom)).toBe(`https://maps.google.com/maps?q=31.5,34.46&z=${z}&hl=ar&output=embed`);
  });
});
