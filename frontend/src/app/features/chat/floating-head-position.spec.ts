import { describe, expect, it } from 'vitest';
import { DEFAULT_HEAD_POSITION, dropsToDismiss, headTop, readHeadPosition, snapHead } from './floating-head-position';

describe('floating head position', () => {
  it.each<[string | null, { side: string; yRatio: number }]>([
    [null, DEFAULT_HEAD_POSITION], ['nope', DEFAULT_HEAD_POSITION], ['{"side":"up","yRatio":0.2}', DEFAULT_HEAD_POSITION],
    ['{"side":"right","yRatio":0.2}', { side: 'right', yRatio: 0.2 }], ['{"side":"left","yRatio":7}', { side: 'left', yRatio: 1 }],
  ])('reads %j', (raw, out) => expect(readHeadPosition(raw)).toEqual(out));

  it('snaps to the nearer side and keeps the height as a ratio between the reserves', () => {
    // 800 high: 68 at the top, 84 at the bottom, a 56 bubble: 592 pixels to move in.
    expect(snapHead(100, 68 + 28, 1280, 800)).toEqual({ side: 'left', yRatio: 0 });
    expect(snapHead(1200, 68 + 28 + 296, 1280, 800)).toEqual({ side: 'right', yRatio: 0.5 });
    expect(snapHead(1200, 5000, 1280, 800).yRatio).toBe(1);
    expect(headTop(800, 0.5)).toBe(68 + 296);
  });

  it('a drop near the point 88 px above the bottom middle dismisses', () => {
    expect(dropsToDismiss(640, 712, 1280, 800)).toBe(true);
    expect(dropsToDismiss(640 + 49, 712, 1280, 800)).toBe(true);
    expect(dropsToDismiss(640 + 51, 712, 1280, 800)).toBe(false);
  });
});
