import { describe, expect, it, vi } from 'vitest';
import { BridgeTarget, RealtimeDeltaBridge } from './realtime-delta-bridge';

function target() {
  const calls: string[] = [];
  const applied: unknown[] = [];
  const t: BridgeTarget = {
    fetchMissingRows: async (label, ids) => { calls.push(`rows ${label} ${ids.join(',')}`); if (label === 'clients.Client') throw new Error('no rows endpoint'); },
    pullLabel: async (label) => { calls.push(`pull ${label}`); },
    deleteRows: async (label, ids) => { calls.push(`delete ${label} ${ids.join(',')}`); return [...ids]; },
    applied: (labels, changed, deleted) => applied.push({ labels, changed, deleted }),
  };
  return { t, calls, applied };
}

describe('the realtime bridge', () => {
  it('keeps the last word per id, fetches rows after 250 ms, and pulls the label when rows fail', async () => {
    vi.useFakeTimers();
    const { t, calls, applied } = target();
    const bridge = new RealtimeDeltaBridge(t);
    expect(bridge.push({ action: 'created', model: 'Product', id: '1' })).toBe(true);
    bridge.push({ action: 'deleted', model: 'products.Product', id: '1' });
    bridge.push({ action: 'updated', model: 'Product', id: '2' });
    bridge.push({ action: 'updated', model: 'Client', id: '5' });
    expect(bridge.push({ action: 'moved', model: 'Product', id: '3' })).toBe(false);
    expect(bridge.push({ action: 'updated', model: 'TenantCurrency', id: '3' })).toBe(false);
    expect(bridge.push({ action: 'updated', model: 'Product', id: ' ' })).toBe(false);
    await vi.advanceTimersByTimeAsync(249);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await bridge.flush();
    expect(calls).toEqual(['delete products.Product 1', 'rows products.Product 2', 'rows clients.Client 5', 'pull clients.Client']);
    expect(applied).toEqual([{ labels: ['products.Product', 'clients.Client'], changed: { 'products.Product': ['2'], 'clients.Client': ['5'] }, deleted: { 'products.Product': ['1'] } }]);
    vi.useRealTimers();
  });

  it('flushes at once when a batch fills', async () => {
    const { t, calls } = target();
    const bridge = new RealtimeDeltaBridge(t, 3);
    for (const id of ['1', '2', '3']) bridge.push({ action: 'updated', model: 'Product', id });
    await bridge.flush();
    expect(calls).toEqual(['rows products.Product 1,2,3']);
    bridge.dispose();
  });
});
