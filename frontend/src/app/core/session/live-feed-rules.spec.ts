import { describe, expect, it } from 'vitest';
import { feedUrl, isSyncEvent, parseFeedMessage, reconnectDelayMs } from './live-feed-rules';

describe('live feed', () => {
  it.each<[unknown, unknown]>([
    ['{"model":"Product","action":"updated","id":12}', { model: 'Product', action: 'updated', id: '12', at: 5 }],
    ['{"message":{"model":"Client","action":"created","id":"c-1"}}', { model: 'Client', action: 'created', id: 'c-1', at: 5 }],
    ['{"model":"Product","action":"updated"}', null],
    ['{"model":3,"action":"updated","id":1}', null],
    ['{"model":"Product","action":"updated","id":{"x":1}}', null],
    ['not json', null],
    ['null', null],
    [new ArrayBuffer(2), null],
  ])('parses %j', (data, event) => {
    expect(parseFeedMessage(data, 5)).toEqual(event);
  });

  it('tells change events from others', () => {
    expect(isSyncEvent({ model: 'Product', action: 'deleted', id: '1', at: 0 })).toBe(true);
    expect(isSyncEvent({ model: 'Product', action: 'ping', id: '1', at: 0 })).toBe(false);
  });

  it('reconnects after 1.5 s growing by half each time, at most 30 s', () => {
    expect([0, 1, 2, 3, 7, 8, 20].map(reconnectDelayMs)).toEqual([1_500, 2_250, 3_375, 5_062.5, 25_628.90625, 30_000, 30_000]);
  });

  it('addresses ws/sync/ on the shop', () => {
    expect(feedUrl('wss://shop.example.com')).toBe('wss://shop.example.com/ws/sync/');
    expect(feedUrl('ws://192.168.1.5:8000/')).toBe('ws://192.168.1.5:8000/ws/sync/');
  });
});
