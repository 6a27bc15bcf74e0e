import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { Subject } from 'rxjs';
import { describe, expect, it } from 'vitest';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { OutboxJob } from '../../offline/store/job-row';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { WebOfflineDatabase } from '../../offline/store/web-offline-database';
import { SentJob } from '../../offline/sync/drain/drain-types';
import { SENT_JOBS, ShiftService } from './shift.service';
import { ShiftError } from './shift-types';

function setup(options: { online?: boolean; remembered?: Record<string, string>; user?: number } = {}) {
  const online = signal(options.online ?? true);
  const user = signal<{ id: number; username: string } | null>({ id: options.user ?? 5, username: 'cashier' });
  const sent = new Subject<SentJob>();
  const store = memoryStore(options.remembered ?? {});
  const db = new WebOfflineDatabase({ tenantKey: 'shifts-' + Math.random(), indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(), provideHttpClientTesting(),
      { provide: LOCAL_STORE, useValue: store },
      { provide: LOCAL_DATABASE, useValue: db },
      { provide: SENT_JOBS, useValue: sent },
      { provide: ReachabilityService, useValue: { isOnline: online, clockOffsetMs: signal(0) } },
      { provide: AuthService, useValue: { currentUser: user, can: () => true, isAuthenticated: () => true } },
      { provide: StoreSettingsService, useValue: {
        settings: signal({ enableShifts: true }), shopDecimals: signal(2),
        regionalSettings: signal({ timezone: 'Asia/Hebron', currency_code: 'ILS' }),
      } },
      { provide: CurrenciesService, useValue: { currencies: signal([{ currency_code: 'USD', decimal_places: 2 }, { currency_code: 'JOD', decimal_places: 3 }]), baseCurrencyCode: signal('ILS') } },
      { provide: OfflineWriteService, useValue: { isBlockedOfflineByPolicy: () => false } },
    ],
  });
  const service = TestBed.inject(ShiftService);
  TestBed.tick();
  return { service, ctl: TestBed.inject(HttpTestingController), online, user, sent, store, db };
}

const jobs = async (db: WebOfflineDatabase) => (await db.offlineQueue.toArray()) as OutboxJob[];
const settle = () => new Promise((r) => setTimeout(r, 0));
const failure = (promise: Promise<unknown>) => promise.then(() => null, (e: unknown) => e as ShiftError);

describe('ShiftService', () => {
  it('loads the current shift once for concurrent callers and remembers it per user', async () => {
    const { service, ctl, store } = setup();
    const a = service.loadCurrent();
    const b = service.loadCurrent();
    ctl.expectOne('/api/shifts/current/').flush({ enabled: true, shift: { id: 9, status: 'open', user: 5, opening_float: '50.00' } });
    await Promise.all([a, b]);
    expect(service.hasOpenShift()).toBe(true);
    expect(service.gateActive()).toBe(false);
    expect(JSON.parse(store.get('shift_last_known::web::5')!)).toMatchObject({ enabled: true, shift: { id: 9 } });
  });

  it('restores the remembered shift when the request fails, but never another user\'s', async () => {
    const remembered = { 'shift_last_known::web::5': JSON.stringify({ enabled: true, shift: { id: 3, status: 'open', user: 7 } }) };
    const { service, ctl } = setup({ remembered });
    expect(service.currentShift()).toBeNull();
    const load = service.loadCurrent();
    ctl.expectOne('/api/shifts/current/').flush(null, { status: 0, statusText: 'Unknown Error' });
    await load;
    expect(service.currentShift()).toBeNull();
    expect(service.enabled()).toBe(true);
    expect(service.gateActive()).toBe(true);
  });

  it('opens, sells, drops and pays out offline and estimates the drawer with its top-up', async () => {
    const { service, db } = setup({ online: false });
    const shift = await service.openShift('100');
    expect(shift).toMatchObject({ status: 'open', status_label: 'مفتوحة (محلية)', shift_number: 0, is_offline: true, opening_float: '100.00' });
    const [open] = await jobs(db);
    expect(open).toMatchObject({ type: 'shift_open', user_id: '5', payload: { id: shift.id, client_uuid: shift.id, opening_float: 100, recorded_on_device: true } });
    // The jobs' times only order them after the opening; the figures hold at any instant.
    await db.offlineQueue.add({ type: 'sale', payload: { amount: 30, payment_type: 'cash', shift: shift.id }, status: 'pending', created_at: Date.now() } as never);
    await service.addCashMovement(shift.id, { movement_type: 'drop', amount: '٥٠', client_uuid: 'm-1' });
    await db.offlineQueue.add({ type: 'expense', payload: { amount: 120, shift: shift.id }, status: 'pending', created_at: Date.now() + 10 } as never);
    await service.refreshLocalTotals();
    expect(service.currentShift()?.totals).toMatchObject({ expected_cash: '0.00', total_drawer_add: '40.00', total_drawer_auto_add: '40.00', total_drawer_drop: '50.00' });

    const closes = [service.closeShift(shift.id, { counted: '3' }), service.closeShift(shift.id, { counted: '3' })];
    const [result] = await Promise.all(closes);
    expect(result).toMatchObject({ status: 'success', is_offline: true, variance: '3.00', variance_label: 'فائض', message: 'تم إغلاق الوردية محلياً وستُزامَن تلقائياً عند عودة الاتصال' });
    const close = (await jobs(db)).filter((j) => j.type === 'shift_close');
    expect(close).toHaveLength(1);
    expect(close[0].payload).toMatchObject({ shift_id: shift.id, counted_cash: 3, held_ack: true, recorded_on_device: true, local_totals: { expected_cash: '0.00' } });
    expect(service.currentShift()).toBeNull();
    expect((await service.getReport(shift.id)).shift.status_label).toBe('مغلقة (بانتظار المزامنة)');
  });

  it.each([
    ['-5', 'الرصيد الافتتاحي لا يمكن أن يكون سالباً', null],
    ['abc', 'الرصيد الافتتاحي لا يمكن أن يكون سالباً', null],
    ['', null, 0],
    ['١٠٠٫٥', null, 100.5],
    ['10.005', null, 10.01],
  ])('an offline float of %j', async (float, error, sent) => {
    const { service, db } = setup({ online: false });
    const outcome = await failure(service.openShift(float));
    expect(outcome?.message ?? null).toBe(error);
    const queued = await jobs(db);
    expect(queued.map((j) => j.payload['opening_float'])).toEqual(sent === null ? [] : [sent]);
  });

  it('refuses a second offline opening while a local shift is open', async () => {
    const { service, db } = setup({ online: false });
    await service.openShift('10');
    service.currentShift.set(null);
    expect((await failure(service.openShift('20')))?.message).toBe('لديك وردية مفتوحة بالفعل.');
    expect((await jobs(db)).length).toBe(1);
  });

  it('queues one movement for a retried movement with the same client uuid', async () => {
    const { service, db } = setup({ online: false });
    const shift = await service.openShift('0');
    await service.addCashMovement(shift.id, { movement_type: 'add', amount: '5', client_uuid: 'same' });
    await service.addCashMovement(shift.id, { movement_type: 'add', amount: '5', client_uuid: 'same' });
    expect((await jobs(db)).filter((j) => j.type === 'cash_movement')).toHaveLength(1);
    expect(service.currentShift()?.cash_movements).toHaveLength(1);
    expect(service.currentShift()?.totals?.expected_cash).toBe('5.00');
  });

  it.each([['0'], ['x'], ['-1']])('refuses the movement amount %j before anything is sent or queued', async (amount) => {
    const { service, ctl, db } = setup();
    service.currentShift.set({ id: 4, status: 'open' });
    expect((await failure(service.addCashMovement(4, { movement_type: 'drop', amount, client_uuid: 'u' })))?.message).toBe('المبلغ يجب أن يكون أكبر من صفر');
    ctl.verify();
    expect(await jobs(db)).toEqual([]);
  });

  it.each([[{}, ''], [{ detail: 'الوردية مغلقة' }, 'الوردية مغلقة']])('a refused movement %j carries the server\'s text or none', async (body, text) => {
    const { service, ctl } = setup();
    service.currentShift.set({ id: 4, status: 'open' });
    const sent = failure(service.addCashMovement(4, { movement_type: 'drop', amount: '5', client_uuid: 'r' }));
    await settle();
    ctl.expectOne('/api/shifts/4/cash-movements/').flush(body, { status: 400, statusText: 'Bad Request' });
    expect((await sent)?.message).toBe(text);
  });

  it('closes on the device when the close request meets a network failure', async () => {
    const { service, ctl, db } = setup();
    // A minute before the close, at whatever instant the test runs; no assertion reads its date.
    service.currentShift.set({ id: 12, status: 'open', opening_float: '20', opened_at: new Date(Date.now() - 60_000).toISOString() });
    const closing = service.closeShift(12, { counted: '20', countedByCurrency: { ILS: '20', USD: '4.5' } });
    await settle();
    const req = ctl.expectOne('/api/shifts/12/close/');
    expect(req.request.body).toMatchObject({ counted_cash: '20.00', counted_by_currency: { ILS: '20.00', USD: '4.50' } });
    req.flush({ detail: 'down' }, { status: 503, statusText: 'Unavailable' });
    expect(await closing).toMatchObject({ is_offline: true });
    const [job] = await jobs(db);
    expect(job).toMatchObject({ type: 'shift_close', payload: { shift_id: 12, counted_cash: 20, counted_by_currency: { ILS: '20.00', USD: '4.50' } } });
  });

  it.each([
    [{ ILS: '20', USD: '' }],
    [{ ILS: '20', USD: '-1' }],
    [{ ILS: 'x', USD: '1' }],
  ])('sends nothing when one currency\'s count is missing, negative or invalid: %j', async (counts) => {
    const { service, ctl } = setup();
    service.currentShift.set({ id: 12, status: 'open' });
    expect((await failure(service.closeShift(12, { counted: '20', countedByCurrency: counts })))?.message).toBe('يرجى إدخال المبلغ المعدود في الدرج بدقة');
    ctl.verify();
  });

  it('passes the held documents of a SHIFT_HAS_HELD answer on, and resends with held_ack', async () => {
    const { service, ctl } = setup();
    service.currentShift.set({ id: 2, status: 'open' });
    const first = failure(service.closeShift(2, { counted: '1' }));
    await settle();
    ctl.expectOne('/api/shifts/2/close/').flush({ code: 'SHIFT_HAS_HELD', held: [{ kind: 'held', number: 'H-1', client_name: 'سارة' }] }, { status: 409, statusText: 'Conflict' });
    const error = await first;
    expect(error?.code).toBe('SHIFT_HAS_HELD');
    expect((error?.body as { held: unknown[] }).held).toHaveLength(1);
    const second = service.closeShift(2, { counted: '1', heldAck: true });
    await settle();
    const req = ctl.expectOne('/api/shifts/2/close/');
    expect(req.request.body.held_ack).toBe(true);
    req.flush({ shift: { id: 2, status: 'closed' }, variance: '0.00', variance_label: 'مطابق' });
    await second;
    expect(service.currentShift()).toBeNull();
  });

  it.each([
    [{ assume_expected: true, close_note: '  ' }, 'كتابة سبب الإغلاق القسري إلزامية عند اعتماد الرقم المتوقع'],
    [{ assume_expected: false, close_note: 'غياب' }, 'أدخل المبلغ المعدود، أو فعّل الإغلاق على الرقم المتوقع مع كتابة السبب'],
  ])('refuses a force close before any request: %j', async (body, text) => {
    const { service, ctl } = setup();
    expect((await failure(service.forceClose(8, body)))?.message).toBe(text);
    ctl.verify();
  });

  it('sends a forced close on the expected figure without a count', async () => {
    const { service, ctl } = setup();
    const closing = service.forceClose(8, { assume_expected: true, close_note: 'الكاشير غائب', counted_cash: '5' });
    await settle();
    const req = ctl.expectOne('/api/shifts/8/force-close/');
    expect(req.request.body).toEqual({ assume_expected: true, close_note: 'الكاشير غائب' });
    req.flush({ shift: { id: 8, status: 'closed' } });
    await closing;
  });

  it('takes the server\'s record when the shift_open job is sent', async () => {
    const { service, sent, db } = setup({ online: false });
    const shift = await service.openShift('40');
    const [job] = await jobs(db);
    sent.next({ job: { ...job, type: 'shift_other' }, record: { id: 1 } });
    expect(service.currentShift()?.id).toBe(shift.id);
    sent.next({ job, record: { id: 301, shift_number: 17, status: 'open', client_uuid: shift.id } });
    expect(service.currentShift()).toMatchObject({ id: 301, shift_number: 17, is_offline: false });
  });

  it('keeps a shift opened offline when the server does not know it yet', async () => {
    const { service, ctl, online } = setup({ online: false });
    const shift = await service.openShift('40');
    online.set(true);
    const load = service.loadCurrent();
    ctl.expectOne('/api/shifts/current/').flush({ enabled: true, shift: null });
    await load;
    expect(service.currentShift()?.id).toBe(shift.id);
  });

  it('forgets every remembered shift at sign-out', async () => {
    const { service, store } = setup({ remembered: { 'shift_last_known::web::5': '{}', 'shift_last_known::shop_a::9': '{}', other: '1' } });
    service.clearRemembered();
    expect(store.keys()).toEqual(['other']);
  });

  it('builds the list on the device offline, open shifts first', async () => {
    const { service } = setup({ online: false });
    await service.openShift('5');
    const page = await service.getShifts({ status: 'all', page: 1 });
    expect(page).toMatchObject({ local: true, count: 1, results: [{ status: 'open', shift_number: 0 }] });
  });
  it('reads the figures of a server shift afresh for its close, and offline adds what waits on the device to the server\'s last figures', async () => {
    const { service, ctl, online, db } = setup();
    const load = service.loadCurrent();
    // Opened a minute before the jobs below, at whatever instant the test runs: only the order counts.
    const opened = new Date(Date.now() - 60_000).toISOString();
    ctl.expectOne('/api/shifts/current/').flush({ enabled: true, shift: { id: 9, status: 'open', user: 5, opening_float: '100.00', opened_at: opened, expected_cash: '100.00', totals: { expected_cash: '100.00' } } });
    await load;
    // Sales were made since: the server's figure moved and the close reads it.
    const fresh = service.freshShift();
    await settle();
    ctl.expectOne('/api/shifts/current/').flush({ enabled: true, shift: { id: 9, status: 'open', user: 5, opening_float: '100.00', opened_at: opened, expected_cash: '138.50', totals: { expected_cash: '138.50' } } });
    expect((await fresh)?.totals?.expected_cash).toBe('138.50');
    expect(service.currentShift()?.expected_cash).toBe('138.50');
    // Offline: a cash sale of 6 and an expense of 4.50 wait on the device; a refused sale does not count.
    online.set(false);
    await db.offlineQueue.add({ type: 'sale', payload: { amount: 6, payment_type: 'cash', shift: 9 }, status: 'pending', created_at: Date.now() } as never);
    await db.offlineQueue.add({ type: 'expense', payload: { amount: 4.5 }, status: 'pending', created_at: Date.now() + 1 } as never);
    await db.offlineQueue.add({ type: 'sale', payload: { amount: 50, payment_type: 'cash', shift: 9 }, status: 'failed', created_at: Date.now() + 2 } as never);
    const offline = await service.freshShift();
    expect([offline?.expected_cash, offline?.totals?.expected_cash]).toEqual(['140.00', '140.00']);
    // Asked again, the estimate is the same: the server's figure is not moved by the device's.
    expect((await service.freshShift())?.expected_cash).toBe('140.00');
    expect(service.currentShift()?.expected_cash).toBe('138.50');
    ctl.verify();
  });
});
