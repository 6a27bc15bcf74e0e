import { fromText } from '../../core/money';
import { controlledRegister } from '../../printing/pdf/documents/controlled-register';
import { fixedContext } from '../../printing/pdf/testing/fixtures';
import { Batch, batchCounters, batchOf, batchStatus, batchesOfTab, daysLeft } from '../../domain/pharmacy/batch-rules';
import { InsuranceClaim, checkReceived, claimsTotal, copayError, selectionError, settledText } from '../../domain/pharmacy/claim-rules';
import { CONTROLLED_REQUIRED, controlledEntryError, offeredMedicines } from './controlled-rules';

const HEBRON = 'Asia/Hebron';
// 22:30 UTC on 14 Dec is 00:30 on 15 Dec in Hebron (UTC+2 in winter).
const AFTER_HEBRON_MIDNIGHT = Date.parse('2026-12-14T22:30:00Z');
const BEFORE_HEBRON_MIDNIGHT = Date.parse('2026-12-14T21:30:00Z');

const batch = (expiry_date: string | null, extra: Partial<Batch> = {}): Batch =>
  batchOf({ id: expiry_date ?? 'none', product: 1, product_name: 'باراسيتامول', batch_number: 'B-' + expiry_date, expiry_date, quantity: '1', ...extra });

describe('batch days left in the shop\'s days', () => {
  it.each([
    ['expires today in Hebron, just after its midnight', '2026-12-15', HEBRON, AFTER_HEBRON_MIDNIGHT, 0],
    ['the same date an hour before that midnight', '2026-12-15', HEBRON, BEFORE_HEBRON_MIDNIGHT, 1],
    ['tomorrow in Hebron while UTC is still on the 14th', '2026-12-16', HEBRON, AFTER_HEBRON_MIDNIGHT, 1],
    ['the same instant counted in UTC', '2026-12-16', 'UTC', AFTER_HEBRON_MIDNIGHT, 2],
    ['a full time is its day in the shop\'s zone', '2026-12-15T23:00:00Z', HEBRON, AFTER_HEBRON_MIDNIGHT, 1],
    ['yesterday', '2026-12-14', HEBRON, AFTER_HEBRON_MIDNIGHT, -1],
    ['across the spring clock change', '2027-04-15', HEBRON, AFTER_HEBRON_MIDNIGHT, 121],
  ])('%s', (_label, expiry, zone, now, days) => {
    expect(daysLeft(expiry, zone, now)).toBe(days);
  });

  it('a batch without a date counts as 999 days', () => {
    expect(daysLeft(null, HEBRON, AFTER_HEBRON_MIDNIGHT)).toBe(999);
    expect(daysLeft('not a date', HEBRON, AFTER_HEBRON_MIDNIGHT)).toBe(999);
  });

  it.each([
    ['2026-12-15', 90, 'expired', 'منتهية الصلاحية'],
    ['2026-12-16', 90, 'urgent', 'ينتهي خلال 1 يوماً (عاجل)'],
    ['2027-01-14', 90, 'urgent', 'ينتهي خلال 30 يوماً (عاجل)'],
    ['2027-01-15', 90, 'near', 'ينتهي خلال 31 يوماً'],
    ['2027-03-15', 90, 'near', 'ينتهي خلال 90 يوماً'],
    ['2027-03-16', 90, 'ok', 'صالحة (91 يوماً)'],
    ['2027-03-16', 120, 'near', 'ينتهي خلال 91 يوماً'],
  ])('expiring %s with a threshold of %i: %s', (expiry, threshold, state, label) => {
    expect(batchStatus(batch(expiry), threshold, HEBRON, AFTER_HEBRON_MIDNIGHT)).toMatchObject({ state, label });
  });

  it('the server\'s expired flag wins over the days left', () => {
    expect(batchStatus(batch('2027-06-01', { is_expired: true }), 90, HEBRON, AFTER_HEBRON_MIDNIGHT).state).toBe('expired');
  });

  it('the device\'s tabs and counters: today\'s batch is expired, 1 to threshold days near, a dateless one neither', () => {
    const list = [batch('2026-12-15'), batch('2026-12-16'), batch('2027-03-15'), batch('2027-03-16'), batch(null), batch('2026-01-01')];
    const ids = (rows: Batch[]) => rows.map((b) => b.expiry_date);
    expect(ids(batchesOfTab(list, 'expired', 90, HEBRON, AFTER_HEBRON_MIDNIGHT))).toEqual(['2026-12-15', '2026-01-01']);
    expect(ids(batchesOfTab(list, 'near-expiry', 90, HEBRON, AFTER_HEBRON_MIDNIGHT))).toEqual(['2026-12-16', '2027-03-15']);
    expect(batchesOfTab(list, 'all', 90, HEBRON, AFTER_HEBRON_MIDNIGHT)).toHaveLength(6);
    expect(batchCounters(list, 90, HEBRON, AFTER_HEBRON_MIDNIGHT)).toEqual({ near: 2, expired: 2 });
  });

  it('mirror rows with untyped columns read as batches', () => {
    const b = batchOf({ id: 4, product: '7', batch_number: 'X', expiry_date: '2027-01-01', quantity: 12, is_active: 0, is_expired: 1 });
    expect([b.is_active, b.is_expired, b.quantity]).toEqual([false, true, '12']);
  });
});

describe('claim settlement', () => {
  const claim = (id: number, company: number, insurance_share: string, claim_status: InsuranceClaim['claim_status'] = 'pending'): InsuranceClaim =>
    ({ id, company, insurance_share, claim_status });

  it.each([
    ['one company, open claims', [claim(1, 1, '100'), claim(2, 1, '50', 'rejected')], null],
    ['two companies', [claim(1, 1, '100'), claim(2, 2, '50')], 'حدّد مطالبات شركة واحدة للتسوية.'],
    ['a paid claim among them', [claim(1, 1, '100'), claim(2, 1, '50', 'paid')], 'حدّد مطالبات شركة واحدة للتسوية.'],
    ['nothing', [], 'حدّد مطالبات شركة واحدة للتسوية.'],
  ])('selection: %s', (_label, chosen, error) => {
    expect(selectionError(chosen)).toBe(error);
  });

  it('sums shares exactly where floats drift', () => {
    const shares = ['0.10', '0.20', '0.10', '0.20', '0.10', '0.20'].map((s, i) => claim(i, 1, s));
    expect(claimsTotal(shares, 2)).toBe(900);
    expect(claimsTotal([claim(1, 1, '10.125'), claim(2, 1, '0.005')], 3)).toBe(10_130);
  });

  const total = fromText('150');
  it.each([
    ['150.00', 2, '1', { ok: true, received: 150_000, writtenOff: 0 }],
    ['100', 2, '1', { ok: true, received: 100_000, writtenOff: 50_000 }],
    ['٠', 2, null, { ok: true, received: 0, writtenOff: 150_000 }],
    ['150.002', 2, '1', { ok: false, error: 'المقبوض بين صفر ومجموع المطالبات المحددة.' }],
    ['150.001', 3, '1', { ok: false, error: 'المقبوض بين صفر ومجموع المطالبات المحددة.' }],
    ['-0.01', 2, '1', { ok: false, error: 'المقبوض بين صفر ومجموع المطالبات المحددة.' }],
    ['', 2, '1', { ok: false, error: 'المقبوض بين صفر ومجموع المطالبات المحددة.' }],
    ['99.995', 2, '1', { ok: false, error: 'المبلغ يقبل منزلتين عشريتين على الأكثر' }],
    ['100', 2, null, { ok: false, error: 'اختر الصندوق الذي دخله المبلغ.' }],
  ])('received %j at %i decimals (fund %j)', (text, decimals, fund, expected) => {
    expect(checkReceived(text, total, decimals as 2 | 3, fund)).toEqual(expected);
  });

  it('says what was received and what was written off', () => {
    expect(settledText(100_000, 50_000, 2)).toBe('سُجّل سند قبض بـ100.00، وشُطب 50.00 من حساب الشركة.');
    expect(settledText(150_000, 0, 2)).toBe('سُجّل سند قبض بـ150.00 على حساب الشركة.');
  });

  it.each([['0', null], ['100', null], ['12.5', null], ['101', 'نسبة تحمّل المريض بين 0 و100.'], ['-1', 'نسبة تحمّل المريض بين 0 و100.'], ['', 'نسبة تحمّل المريض بين 0 و100.']])(
    'co-pay %j', (text, error) => {
      expect(copayError(text)).toBe(error);
    });
});

describe('controlled register', () => {
  const full = { product: 3, patient_name: 'سعاد', patient_national_id: '9', doctor_name: 'د. أ', prescription_number: 'RX', prescription_date: '2026-12-01', quantity: '1' };
  it.each([
    ['complete', full, null],
    ['no national id', { ...full, patient_national_id: '  ' }, CONTROLLED_REQUIRED],
    ['no prescription date', { ...full, prescription_date: '' }, CONTROLLED_REQUIRED],
    ['no medicine', { ...full, product: '' }, CONTROLLED_REQUIRED],
    ['a zero quantity', { ...full, quantity: '0' }, CONTROLLED_REQUIRED],
  ])('%s', (_label, entry, error) => {
    expect(controlledEntryError(entry)).toBe(error);
  });

  it('offers the controlled medicines, else every active product', () => {
    const products = [{ id: 1, is_active: true }, { id: 2, is_active: true }, { id: 3, is_active: false }];
    expect(offeredMedicines(products, new Set(['2', '3'])).map((p) => p.id)).toEqual([2]);
    expect(offeredMedicines(products, new Set()).map((p) => p.id)).toEqual([1, 2]);
  });
});

describe('the printed register', () => {
  it('holds one row an entry, with the doctor and the licence together', () => {
    const def = controlledRegister(fixedContext(), [
      { product_name: 'ترامادول 50 ملغ', patient_name: 'عمر', patient_national_id: '401', doctor_name: 'د. ليلى', doctor_license: 'PMA-1', prescription_number: 'RX-1', prescription_date: '2026-12-01', quantity: '10' },
      { product_name: 'ديازيبام 5 ملغ', patient_name: 'نادية', patient_national_id: '402', doctor_name: 'د. سمير', doctor_license: '', prescription_number: 'RX-2', prescription_date: '2026-12-02', quantity: '14' },
    ]);
    const text = JSON.stringify(def);
    expect(text).toContain('سجل صرف الأدوية المراقبة');
    expect(text).toContain('د. ليلى — PMA-1');
    expect(text).toContain('RX-2');
    const table = JSON.stringify(def).match(/"headerRows":1/g) ?? [];
    expect(table).toHaveLength(1);
  });
});
