import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { ConfirmRequest, ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { DEFAULT_HELD_POLICY, HeldPolicy } from '../../core/settings/held-policy';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { WebOfflineDatabase } from '../../offline/store/web-offline-database';
import { CartGuard, PosCartService } from '../../domain/cart/pos-cart.service';
import { CartLine } from '../../domain/cart/cart-line';
import { Draft, DraftSaveInput } from '../drafts/draft';
import { DraftError } from '../drafts/draft-error';
import { DraftService } from '../drafts/draft.service';
import { DraftSession } from '../drafts/draft-session';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { SaleDraftStep, TillCheckout } from '../till/till-checkout.service';
import { TillClients } from '../../domain/clients/till-clients';
import { HeldInvoiceService } from './held-invoice.service';
import { TillHolds } from './till-holds.service';

const OFFLINE = new DraftError('لا اتصال بالخادم', 0, 'offline', true, null);
const coffee = (): CartLine => ({ product: 7, product_name: 'قهوة', unit_name: 'علبة', conversion_factor: 1, quantity: 2, price: 0.335, total_price: 0.67, is_checked: false });

function setup(o: { policy?: Partial<HeldPolicy>; answers?: ('confirm' | 'cancel' | 'extra')[]; save?: (i: DraftSaveInput) => Promise<Draft> } = {}) {
  const notices: string[] = [];
  const asked: ConfirmRequest[] = [];
  const saves: DraftSaveInput[] = [];
  const lines = signal<CartLine[]>([coffee()]);
  const misc = signal<number | null>(null);
  const cart = {
    guard: null as unknown as CartGuard, selectedItems: lines, openedAt: signal<string | null>(null), saleDiscount: signal(0), roundingDirection: signal(null),
    miscellaneousAmount: misc, grandTotal: () => 670, totals: () => ({ grandTotal: 670 }), activeInvoiceDecimals: () => 3 as const, activeLine: signal(-1),
    isEmpty: () => lines().length === 0 && !misc(), clearCart: () => lines.set([]), setClientPrices: () => undefined,
  };
  const checkout = { selectedClient: signal(null), busy: signal(false), draftStep: { before: async () => ({ go: true, draft: null }), after: () => undefined } as SaleDraftStep };
  const answers = [...(o.answers ?? [])];
  const db = new WebOfflineDatabase({ tenantKey: 'holds-' + Math.random(), indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
  const sessionDraft = signal<Draft | null>(null);
  TestBed.resetTestingModule();
  TestBed.configureTestingModule({
    providers: [
      { provide: PosCartService, useValue: cart },
      { provide: TillCheckout, useValue: checkout },
      { provide: PosPaymentService, useValue: { salePaymentType: signal('cash'), saleNote: signal(''), saleInternalNote: signal(''), salePurchaser: signal(''), resetPaymentForm: () => undefined } },
      { provide: TillClients, useValue: { clients: signal([]), priceBook: async () => null } },
      { provide: AuthService, useValue: { currentUser: signal({ id: 2 }), can: () => true } },
      { provide: StoreSettingsService, useValue: {
        settings: signal({ enableInventory: false, heldPolicy: DEFAULT_HELD_POLICY }), heldPolicy: () => ({ ...DEFAULT_HELD_POLICY, ...o.policy }), offlineMode: () => 'online_only',
      } },
      { provide: NoticeService, useValue: Object.fromEntries(['info', 'warning', 'error', 'success'].map((k) => [k, (t: string) => notices.push(t)])) },
      { provide: ConfirmService, useValue: { ask: (r: ConfirmRequest) => (asked.push(r), Promise.resolve({ choice: answers.shift() ?? 'cancel', input: '' })) } },
      { provide: ReachabilityService, useValue: { isOnline: signal(false) } },
      { provide: LOCAL_DATABASE, useValue: db },
      { provide: LOCAL_STORE, useValue: memoryStore() },
      { provide: DraftService, useValue: {
        drafts: signal<Draft[]>([]), refresh: async () => undefined, forget: () => undefined, knownApproved: () => null, action: async () => ({}),
        reservedFor: () => ({ quantity: 0, mode: 'none', drafts: [] }),
        save: async (i: DraftSaveInput) => (saves.push(i), (o.save ?? (async () => { throw OFFLINE; }))(i)),
      } },
      { provide: DraftSession, useValue: {
        draft: sessionDraft, readOnly: () => false, guard: () => true, baseRev: () => null, changed: () => true,
        start: (d: Draft) => sessionDraft.set(d), adopt: (d: Draft) => sessionDraft.set(d), stop: async () => sessionDraft.set(null),
      } },
    ],
  });
  const holds = TestBed.inject(TillHolds);
  return { holds, held: TestBed.inject(HeldInvoiceService), lines, notices, asked, saves, checkout, db };
}

const settle = async () => {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 5));
};

describe('TillHolds', () => {
  it('holds once however often pressed; offline the invoice stays here at the document decimals and the screen is cleared', async () => {
    const { holds, held, lines, notices } = setup();
    await Promise.all([holds.holdCurrentInvoice(), holds.holdCurrentInvoice()]);
    await settle();
    expect(lines()).toEqual([]);
    expect(held.invoices()).toHaveLength(1);
    expect(held.invoices()[0].lines[0]).toMatchObject({ price: '0.335', total: '0.670' });
    expect(notices).toContain('عُلّقت الفاتورة على هذا الجهاز — تُشارَك حين يعود الاتصال');
  });

  it('keeps the cart when the device cannot stage it', async () => {
    const { holds, lines, notices, db } = setup();
    db.transaction = async () => { throw new Error('disk full'); };
    await holds.holdCurrentInvoice();
    expect(lines()).toHaveLength(1);
    expect(notices).toEqual(['تعذّر تعليق الفاتورة على هذا الجهاز — بقيت كما هي']);
  });

  it('a held invoice opened and sold leaves the device; emptied by hand it stays held', async () => {
    const { holds, held, lines, checkout, notices } = setup();
    await holds.holdCurrentInvoice();
    await settle();
    const row = { source: 'local' as const, key: 'l', localId: held.invoices()[0].id, serverId: null, kind: 'held' as const, number: '', snapshot: held.invoices()[0], local: held.invoices()[0] };
    await holds.resume(row);
    expect(lines()[0]).toMatchObject({ product_name: 'قهوة', price: 0.335, total_price: 0.67 });
    expect(holds.target().localId).toBe(row.localId);
    lines.set([]);
    holds.cartChanged();
    expect(notices).toContain('أُفرغت السلة — الفاتورة ما زالت في المعلّقة');
    expect(holds.isAttached()).toBe(false);
    expect(held.invoices()).toHaveLength(1);

    await holds.resume(row);
    checkout.draftStep.after();
    await settle();
    expect(held.invoices()).toEqual([]);
  });

  it('a held row gone from the device meanwhile opens nothing and says so; the cart on screen stays', async () => {
    const { holds, held, lines, notices } = setup();
    await holds.holdCurrentInvoice();
    await settle();
    const gone = held.invoices()[0];
    await held.remove(gone.id);
    lines.set([coffee(), { ...coffee(), product: 8, product_name: 'شاي' }]);
    await holds.resume({ source: 'local', key: 'l', localId: gone.id, serverId: null, kind: 'held', number: '', snapshot: gone, local: gone });
    expect(notices.at(-1)).toBe('لم تعد هذه الفاتورة موجودة — حذفها أحد');
    expect(lines().map((l) => l.product_name)).toEqual(['قهوة', 'شاي']);
  });

  it.each([
    ['ask: stay', 'ask', ['cancel'], false, 1],
    ['ask: delete the cart', 'ask', ['extra'], true, 0],
    ['ask: hold it', 'ask', ['confirm'], true, 1],
    ['off: stay', 'off', ['cancel'], false, 1],
    ['off: leave', 'off', ['confirm'], true, 0],
    ['hold: no question', 'hold', [], true, 1],
  ] as const)('leaving the till under %s', async (_what, leave, answers, left, lineCount) => {
    const { holds, lines, asked } = setup({ policy: { auto_hold_on_leave: leave }, answers: [...answers] });
    expect(await holds.canLeave()).toBe(left);
    expect(asked.length).toBe(answers.length);
    expect(lines()).toHaveLength(lineCount);
  });
});
