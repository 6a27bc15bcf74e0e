import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it } from 'vitest';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { TimelineSource } from './timeline-source';

function source(aliases: Record<string, string>, jobs: unknown[]) {
  TestBed.resetTestingModule();
  TestBed.configureTestingModule({
    providers: [provideHttpClient(), provideHttpClientTesting(), { provide: LOCAL_DATABASE, useValue: {
      getIdAliases: async (locals: string[]) => Object.fromEntries(locals.filter((l) => aliases[l]).map((l) => [l, aliases[l]])),
      offlineQueue: { toArray: async () => jobs },
    } }],
  });
  return TestBed.inject(TimelineSource);
}

describe('which timeline an id gets', () => {
  const job = { id: 12, client_uuid: 'u-12', payload: { amount: '7', local_receipt_number: 'L-12' } };
  it.each([
    ['a server id goes to the server with its copy', 's-41', { id: 41 }, {}, [], { server: 's-41', fallback: { id: 41 } }],
    ['a device id with a copy is shown locally', 'offline-12', { id: 'offline-12' }, {}, [], { local: { id: 'offline-12' } }],
    ['a device id sent since goes to the server under its new id', 'offline-12', null, { 'offline-12': '88' }, [job], { server: '88', fallback: null }],
    ['a device id still queued is shown from the outbox copy', 'offline-12', null, {}, [job], { local: { amount: '7', local_receipt_number: 'L-12', id: 'offline-12' } }],
    ['a device id known nowhere is never sent', 'offline-99', null, {}, [job], { missing: true }],
  ])('%s', async (_name, id, fallback, aliases, jobs, plan) => {
    expect(await source(aliases, jobs).plan(id, fallback)).toEqual(plan);
  });
});
