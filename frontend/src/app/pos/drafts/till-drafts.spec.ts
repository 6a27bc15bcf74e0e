import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it } from 'vitest';
import { ConfirmRequest, ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { DEFAULT_HELD_POLICY } from '../../core/settings/held-policy';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { CartLine } from '../../domain/cart/cart-line';
import { CartGuard, PosCartService } from '../../domain/cart/pos-cart.service';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { SaleDraftStep, TillCheckout } from '../till/till-checkout.service';
import { TillClients } from '../../domain/clients/till-clients';
import { Draft, DraftSaveInput, Reservation } from './draft';
import { DraftError } from './draft-error';
import { DraftService } from './draft.service';
import { ReceiptPrinter } from '../../printing/receipt/receipt-printer';
import { DraftSession } from './draft-session';
import { TillDrafts } from './till-drafts.service';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';

const draft = (over: Partial<Draft> = {}): Draft => ({
  id: 'dr-1', number: 5, kind: 'draft', client: null, client_name: 'زبون نقدي', total: '9.00', head_rev: 2,
  payload: { client_id: 'cash', client_name: 'زبون نقدي', lines: [
    { product_id: 7, product_name: 'قهوة', quantity: 2, price: '4.50', total: '9.00' },
  ] } as Draft['payload'],
  ...over,
});

interface Fakes {
  get?: (id: string) => Promise<Draft | null>;
  save?: (input: DraftSaveInput) => Promise<Draft>;
  reserved?: Reservation;
  answers?: ('confirm' | 'cancel')[];
  mode?: 'local_first' | 'online_first' | 'online_only';
  can?: (code: string) => boolean;
  approvalOk?: boolean;
}

function setup(f: Fakes = {}) {
  const notices: string[] = [];
  const asked: ConfirmRequest[] = [];
  const saves: DraftSaveInput[] = [];
  const stops: boolean[] = [];
  const actions: [string, string, unknown][] = [];
  const prints: [string, string | number | null][] = [];
  const events: string[] = [];
  const lines = signal<CartLine[]>([{ product: 7, product_name: 'قهوة', unit_name: '', conversion_factor: 1, quantity: 2, price: 4.5, total_price: 9, is_checked: false }]);
  const sessionDraft = signal<Draft | null>(null);
  const cart = {
    guard: null as unknown as CartGuard, selectedItems: lines, openedAt: signal<string | null>(null), saleDiscount: signal(0), roundingDirection: signal(null),
    miscellaneousAmount: signal(null), grandTotal: () => 9000, activeInvoiceDecimals: () => 2, isEmpty: () => lines().length === 0,
    clearCart: () => lines.set([]),
  };
  const checkout = { selectedClient: signal(null), draftStep: null as unknown as SaleDraftStep };
  const answers = [...(f.answers ?? [])];
  TestBed.configureTestingModule({
    providers: [
      { provide: PosCartService, useValue: cart },
      { provide: TillCheckout, useValue: checkout },
      { provide: PosPaymentService, useValue: { salePaymentType: signal('cash'), saleNote: signal(''), saleInternalNote: signal(''), salePurchaser: signal(''), resetPaymentForm: () => undefined } },
      { provide: TillClients, useValue: { clients: signal([]) } },
      { provide: PosCatalogService, useValue: { productsById: signal(new Map([['7', { id: 7, product_type: 'standard' }], ['12', { id: 12, product_type: 'manufactured' }]])) } },
      { provide: AuthService, useValue: { currentUser: signal({ id: 1, username: 'admin', full_name: 'سامر' }), can: f.can ?? (() => true) } },
      { provide: StoreSettingsService, useValue: {
        settings: signal({ enableInventory: true, heldPolicy: DEFAULT_HELD_POLICY, offlinePolicy: { onlineFirstTimeoutSec: 15 } }), offlineMode: () => f.mode ?? 'online_only',
      } },
      { provide: NoticeService, useValue: { info: (t: string) => notices.push(t), warning: (t: string) => notices.push(t), error: (t: string) => notices.push(t), success: (t: string) => notices.push(t),
        show: (_k: string, t: string, d: string) => notices.push(`${t} / ${d}`) } },
      { provide: ConfirmService, useValue: { ask: (r: ConfirmRequest) => (asked.push(r), Promise.resolve({ choice: answers.shift() ?? 'cancel', input: '' })) } },
      { provide: DraftService, useValue: {
        get: f.get ?? (async () => draft()), save: async (i: DraftSaveInput) => (saves.push(i), (f.save ?? (async () => draft({ number: 9 })))(i)),
        forget: () => undefined, knownApproved: () => null, refresh: async () => undefined,
        action: async (id: string, name: string, body: unknown) => (actions.push([id, name, body]), draft({ assigned_to: 4 })),
        reservedFor: () => f.reserved ?? { quantity: 0, mode: 'none', drafts: [] },
      } },
      { provide: ReceiptPrinter, useValue: { printProforma: async (_d: unknown, cashier: string, id: string | null) => (prints.push([cashier, id]), true) } },
      { provide: DraftSession, useValue: {
        recordCustomerEvent: async (e: string) => void events.push(e), adopt: (d: Draft) => sessionDraft.set(d),
        draft: sessionDraft, guard: () => true, baseRev: () => sessionDraft()?.head_rev ?? null, start: (d: Draft) => sessionDraft.set(d),
        stop: async (release = true) => { stops.push(release); sessionDraft.set(null); }, approvalCheckAndFetch: async () => f.approvalOk ?? true,
        changed: () => true, applyFromServer: () => undefined,
      } },
    ],
  });
  const till = TestBed.inject(TillDrafts);
  return { till, cart, checkout, notices, asked, saves, stops, lines, actions, prints, events };
}

describe('saving the cart as a proforma', () => {
  it('makes one request however often it is pressed, then clears the screen', async () => {
    const { till, saves, notices, lines, stops } = setup();
    await Promise.all([till.saveAsDraft(), till.saveAsDraft(), till.saveAsDraft()]);
    expect(saves).toHaveLength(1);
    expect(saves[0]).toMatchObject({ id: null, kind: 'draft', baseRev: null });
    expect(notices).toEqual(['حُفظت الفاتورة المؤقتة 9 — غير معتمدة']);
    expect(lines()).toEqual([]);
    expect(stops).toEqual([true]);
  });

  it.each<[string, Draft['outcome'], string]>([
    ['a conflict kept inside', 'conflict', 'حُفظ تعديلك داخل المؤقتة 9 — عدّلها غيرك في الوقت نفسه، فتنتظر الحسم'],
    ['a linked copy', 'branched', 'حُفظت مؤقتةً 9 مربوطةً بأصلها'],
  ])('says the outcome: %s', async (_, outcome, text) => {
    const { till, notices } = setup({ save: async () => draft({ number: 9, outcome }) });
    await till.saveAsDraft();
    expect(notices).toEqual([text]);
  });

  it('refuses an empty cart and a user without the right, saving nothing', async () => {
    const a = setup();
    a.lines.set([]);
    await a.till.saveAsDraft();
    expect(a.notices).toEqual(['لا توجد أصناف لحفظها']);
    TestBed.resetTestingModule();
    const b = setup({ can: () => false });
    await b.till.saveAsDraft();
    expect(b.notices).toEqual(['ليس لديك صلاحية تعليق واسترجاع الفواتير']);
    expect([...a.saves, ...b.saves]).toEqual([]);
  });

  it('a changed draft on the server: "احفظ نسختي" saves again against its revision', async () => {
    let n = 0;
    const { till, saves, asked, lines } = setup({
      answers: ['confirm'],
      save: async () => {
        if (n++ === 0) throw new DraftError('تغيّرت الفاتورة على الخادم', 409, '', false, draft({ head_rev: 6 }));
        return draft({ number: 5 });
      },
    });
    lines.set([]);
    await till.open('dr-1');
    await till.saveAsDraft();
    expect(asked[0]).toMatchObject({ title: 'الفاتورة 5', message: 'تغيّرت الفاتورة على الخادم. «احفظ نسختي» يكتب ما على شاشتك فوق تعديله.', confirmLabel: 'احفظ نسختي', cancelLabel: 'افتح نسخته' });
    expect(saves.map((s) => [s.id, s.baseRev])).toEqual([['dr-1', 2], ['dr-1', 6]]);
  });

  it('an error with a code or without a copy shows its text', async () => {
    const { till, notices } = setup({ save: async () => { throw new DraftError('يكملها ليلى الآن', 423, 'leased', false, draft()); } });
    await till.saveAsDraft();
    expect(notices).toEqual(['يكملها ليلى الآن']);
  });
});

describe('completing a draft', () => {
  it.each<[string, Fakes, { go: boolean; draft: string | null }, string[]]>([
    ['still open', {}, { go: true, draft: 'dr-1' }, []],
    ['approved elsewhere', { get: async () => draft({ approved_at: 'x', approved_by_name: 'ليلى', approved_sale_serial: 'INV-2026-00004' }) }, { go: false, draft: null },
      ['اعتُمدت من قبل / اعتمدها ليلى في الفاتورة INV-2026-00004 — لم تُسجَّل مرّةً ثانية.']],
    ['deleted, recorded as a plain sale', { get: async () => null, answers: ['confirm'] }, { go: true, draft: null }, []],
    ['deleted, not recorded', { get: async () => null }, { go: false, draft: null }, []],
    ['unreadable, approved anyway', { get: async () => { throw new DraftError('لا اتصال بالخادم', 0, 'offline', true, null); }, answers: ['confirm'] }, { go: true, draft: 'dr-1' }, []],
    ['the approval check refuses', { approvalOk: false }, { go: false, draft: 'dr-1' }, []],
  ])('%s', async (_, fakes, verdict, said) => {
    let opened = false;
    const { till, checkout, notices, asked, lines } = setup({ ...fakes, get: async (id) => (opened ? (fakes.get ?? (async () => draft()))(id) : draft()) });
    lines.set([]);
    await till.open('dr-1');
    opened = true;
    notices.length = 0;
    const v = await checkout.draftStep.before();
    expect(v).toEqual(verdict);
    expect(notices).toEqual(said);
    if (verdict.go && verdict.draft === null) expect(asked[0]).toMatchObject({ title: 'حُذفت من القائمة', confirmLabel: 'تسجيل' });
    if (said.length) expect(till.target()).toBeNull();
  });

  it('a cart without a draft goes on without asking anything', async () => {
    const { checkout, asked } = setup();
    expect(await checkout.draftStep.before()).toEqual({ go: true, draft: null });
    expect(asked).toEqual([]);
  });
});

describe('the reservation guard', () => {
  const product = { id: 7, product_name: 'قهوة', stock_quantity: 10 };
  const reserved = (mode: 'warn' | 'block', quantity: number): Reservation => ({ quantity, mode, drafts: [{ number: 3, client_name: 'سارة', kind: 'draft' }] });

  it.each<[string, Reservation, (c: string) => boolean, number, boolean, string[]]>([
    ['enough left', reserved('warn', 5), () => true, 3, true, []],
    ['warned once per visit', reserved('warn', 8), () => true, 1, true, ['من «قهوة» 8 محجوزة في المؤقتة 3 (سارة) — يبقى لغيرها 2']],
    ['blocked without the right', reserved('block', 8), () => false, 1, false, ['من «قهوة» 8 محجوزة في المؤقتة 3 (سارة) — يبقى لغيرها 2. سياسة المحل تمنع بيع المحجوز إلا بصلاحية.']],
    ['blocked, with the right to sell it', reserved('block', 8), (c) => c === 'sales.reserved_sell', 1, true, ['من «قهوة» 8 محجوزة في المؤقتة 3 (سارة) — يبقى لغيرها 2']],
  ])('%s', (_, r, can, adding, allowed, said) => {
    const { cart, notices } = setup({ reserved: r, can });
    expect(cart.guard.allowAdd(product, adding)).toBe(allowed);
    expect(cart.guard.allowAdd(product, adding)).toBe(allowed);
    expect(notices).toEqual(allowed ? said : [...said, ...said]);
  });
});

describe('opening a draft', () => {
  it('never overwrites a cart of its own', async () => {
    const { till, notices, lines } = setup();
    expect(await till.open('dr-1')).toBe(false);
    expect(notices).toEqual(['في السلة أصناف لم تُحفظ — احفظها مؤقتةً أو أفرغها قبل فتح فاتورة أخرى']);
    expect(lines()[0].product_name).toBe('قهوة');
    expect(till.target()).toBeNull();
  });

  it.each<[string, Partial<Draft>, string]>([
    ['deleted', { is_deleted: true }, 'محذوفة — استرجعها من اللوحة أوّلاً'],
    ['approved', { approved_at: 'x', approved_by_name: 'ليلى', approved_sale_serial: 'INV-1' }, 'اعتمدها ليلى — INV-1'],
  ])('a %s draft is not opened', async (_, over, text) => {
    const { till, notices, lines } = setup({ get: async () => draft(over) });
    lines.set([]);
    expect(await till.open('dr-1')).toBe(false);
    expect(notices).toEqual([text]);
    expect(till.target()).toBeNull();
  });

  it('a vanished draft is said so', async () => {
    const { till, notices, lines } = setup({ get: async () => null });
    lines.set([]);
    expect(await till.open('dr-1')).toBe(false);
    expect(notices).toEqual(['لم تعد هذه الفاتورة موجودة — حذفها أحد']);
  });
});

describe('opening a draft', () => {
  it('gives each line its product\'s type again, so a manufactured line still prints its kitchen slip', async () => {
    const falafel = { product_id: 12, product_name: 'ساندويش فلافل', quantity: 1, price: '3.00', total: '3.00' };
    const gone = { product_id: 99, product_name: 'صنف محذوف', quantity: 1, price: '1.00', total: '1.00' };
    const base = draft();
    const { till, lines } = setup({ get: async () => ({ ...base, payload: { ...base.payload, lines: [...base.payload.lines, falafel, gone] } }) });
    lines.set([]);
    await till.open('dr-1');
    expect(lines().map((l) => [l.product_name, l.product_type])).toEqual([['قهوة', 'standard'], ['ساندويش فلافل', 'manufactured'], ['صنف محذوف', undefined]]);
  });
});

describe('handing a draft over', () => {
  it('makes one request however often it is pressed; the draft on screen leaves the till', async () => {
    const { till, actions, notices, lines, stops } = setup();
    lines.set([]);
    await till.open('dr-1');
    notices.length = 0;
    const results = await Promise.all([1, 2, 3].map(() => till.handOver('dr-1', { id: 4, name: 'منى' }, 'أكمليها')));
    expect(results).toEqual([true, false, false]);
    expect(actions).toEqual([['dr-1', 'handoff', { to: 4, note: 'أكمليها' }]]);
    expect(notices).toEqual(['سُلّمت إلى منى']);
    expect(lines()).toEqual([]);
    expect(till.target()).toBeNull();
    expect(stops).toEqual([false]);
  });
});

describe('printing the cart as a proforma', () => {
  it('saves a changed draft first, prints once however often pressed, then records the copy', async () => {
    const { till, saves, prints, events, lines } = setup({ save: async () => draft({ id: 'dr-1', head_rev: 3 }) });
    lines.set([]);
    await till.open('dr-1');
    await Promise.all([till.printProforma(), till.printProforma()]);
    expect(saves.map((s) => [s.id, s.kind, s.baseRev, s.auto])).toEqual([['dr-1', 'draft', 2, true]]);
    expect(prints).toEqual([['سامر', 'dr-1']]);
    expect(events).toEqual(['printed']);
  });

  it('a fresh cart is printed without a draft when customer copies freeze nothing', async () => {
    const { till, saves, prints, events } = setup();
    await till.printProforma();
    expect(saves).toEqual([]);
    expect(prints).toEqual([['سامر', null]]);
    expect(events).toEqual([]);
  });
});
