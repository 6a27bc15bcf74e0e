import { describe, expect, it } from 'vitest';
import { axisPositions, barHeight, defaultBar } from './bar-chart';

describe('the bar chart', () => {
  it.each([
    [100, 100, 3, 100], [1, 100, 3, 3], [0, 100, 3, 0], [-50, 200, 0, 25], [40, 0, 3, 0], [250, 100, 0, 100],
  ])('a bar of %d on %d with a floor of %d is %d%%', (v, scale, floor, h) => expect(barHeight(v, scale, floor)).toBe(h));

  it.each([
    [0, 5, []], [3, 5, [0, 1, 2]], [5, 5, [0, 1, 2, 3, 4]], [6, 5, [0, 1, 3, 4, 5]], [31, 5, [0, 8, 15, 23, 30]], [12, 12, [...Array(12).keys()]],
  ])('%d bars with at most %d labels label %j', (n, most, at) => expect([...axisPositions(n, most)].sort((a, b) => a - b)).toEqual(at));

  it.each([
    [[10, 40, 5, 40], 1], [[0, 0, 0], 2], [[7], 0], [[-30, 20], 0],
  ])('with nothing hovered or clicked %j describes bar %d', (values, i) => expect(defaultBar(values)).toBe(i));
});
