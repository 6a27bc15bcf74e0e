import { describe, expect, it } from 'vitest';
import { TimeoutInput, requestTimeout, timeoutMessage } from './request-timeouts';

const base: TimeoutInput = { method: 'GET', url: '/api/products/', long: false, ownWriteTimeoutMs: null, formData: false, binaryReply: false };

describe('request time-outs', () => {
  it.each<[string, Partial<TimeoutInput>, number, boolean]>([
    ['plain read', {}, 20_000, false],
    ['plain write', { method: 'POST' }, 15_000, false],
    ['HEAD counts as a read', { method: 'HEAD' }, 20_000, false],
    ['marked long beats everything', { method: 'POST', long: true, ownWriteTimeoutMs: 5_000, formData: true }, 45_000, true],
    ['own write time-out above the ceiling', { method: 'PATCH', ownWriteTimeoutMs: 50_000 }, 30_000, false],
    ['own write time-out below the floor', { method: 'PUT', ownWriteTimeoutMs: 1_000 }, 3_000, false],
    ['own write time-out is rounded', { method: 'POST', ownWriteTimeoutMs: 7_400.6 }, 7_401, false],
    ['own time-out on a read is ignored', { ownWriteTimeoutMs: 5_000 }, 20_000, false],
    ['own time-out beats an upload', { method: 'POST', ownWriteTimeoutMs: 9_000, formData: true }, 9_000, false],
    ['upload', { method: 'POST', formData: true }, 120_000, true],
    ['download', { binaryReply: true }, 120_000, true],
    ['unpaged list', { url: '/api/products/?pagination=false' }, 45_000, true],
  ])('%s', (_name, input, ms, progress) => {
    expect(requestTimeout({ ...base, ...input })).toEqual({ ms, reportsProgress: progress });
  });

  it('says how long it waited', () => {
    expect(timeoutMessage(20_000)).toBe('تجاوز الطلب مهلته (20000 مللي ثانية) — تُعامل الشبكة كمقطوعة');
  });
});
