import { describe, expect, it } from 'vitest';
import { defaultShopSettings } from '../../core/settings/shop-settings';
import { HeldPolicyKey, normaliseHeldPolicy } from '../../core/settings/held-policy';
import { backupFileName } from './backups-tab';
import { HELD_SECTIONS, heldFieldShown } from './held-policy-fields';
import { currencyErrorText, positiveRate } from './currencies-panel';
import { overridesLabel } from './offline-policy-panel';
import { RegionalDraft, chooseCountry, chooseCurrency, regionalErrorText, regionalToSend } from './regional-draft';
import { draftFrom, formToSend, saveErrorText, tabDirty } from './settings-draft';
import { resolveTab } from './settings-page';

const ALL = ['store', 'regional', 'systems', 'sales', 'customers', 'offline', 'backups', 'appearance'];

describe('settings screen rules', () => {
  it.each<[string | null, string | null, string[], string, string]>([
    ['products', null, ALL, 'systems', 'general'],
    ['currencies', null, ALL, 'regional', 'currencies'],
    ['regional', 'currencies', ALL, 'regional', 'currencies'],
    ['nope', null, ALL, 'store', 'general'],
    ['store', null, ['appearance'], 'appearance', 'general'],
    [null, null, [], 'appearance', 'general'],
  ])('tab %j sub %j among %j opens %s / %s', (tab, sub, shown, expected, expectedSub) => {
    expect(resolveTab(tab, sub, shown)).toEqual({ tab: expected, sub: expectedSub });
  });

  it('sends the form with its corrections', () => {
    const d = { ...draftFrom(defaultShopSettings()), name: '  متجري  ', enable_inventory: false, enable_warehouses: true, expiry_alert_days: '400',
      near_expiry_alert_days: '0', portal_link_ttl_days: '', payment_request_message: ' مرحباً ', portal_message_suffix: '  كما هو ' };
    const sent = formToSend(d, null);
    expect(sent).toMatchObject({ name: 'متجري', enable_warehouses: false, expiry_alert_days: 365, near_expiry_alert_days: 90, portal_link_ttl_days: 30,
      payment_request_message: 'مرحباً', portal_message_suffix: '  كما هو ' });
    expect(sent.logo).toBeUndefined();
    expect(formToSend({ ...d, expiry_alert_days: 'x' }, null).expiry_alert_days).toBe(30);
    expect(formToSend({ ...d, expiry_alert_days: -3 }, null).expiry_alert_days).toBe(0);
  });

  it('marks a tab dirty only for its own values', () => {
    const saved = draftFrom(defaultShopSettings());
    expect(tabDirty({ ...saved, name: saved.name + ' ' }, saved, 'store')).toBe(false);
    expect(tabDirty(saved, saved, 'store', true)).toBe(true);
    expect(tabDirty({ ...saved, enabled_payment_methods: [...saved.enabled_payment_methods].reverse() }, saved, 'sales')).toBe(false);
    expect(tabDirty({ ...saved, enable_warehouses: true }, saved, 'systems')).toBe(false);
    expect(tabDirty({ ...saved, expiry_alert_days: '30' }, saved, 'systems')).toBe(false);
    expect(tabDirty({ ...saved, require_client_phone: true }, saved, 'sales')).toBe(true);
    expect(tabDirty({ ...saved, require_client_phone: true }, saved, 'customers')).toBe(true);
  });

  it.each<[unknown, string]>([
    [{ error: { detail: 'مرفوض' } }, 'مرفوض'],
    [{ error: { enabled_payment_methods: ['أولى', 'ثانية'] } }, 'أولى, ثانية'],
    [{ error: 'نص' }, 'احتياطي'],
    [null, 'احتياطي'],
  ])('save error %j reads %s', (error, text) => {
    expect(saveErrorText(error, 'احتياطي')).toBe(text);
  });

  it.each<[string, string, string]>([
    ['../../etc/evil name.zip', '2026-03-02T23:00:00Z', 'evil name.zip'],
    ['C:\\\\backups\\\\x.zip', '', 'x.zip'],
    ['..', '2026-03-02T23:00:00Z', 'backup-2026-03-02.zip'],
    ['', '2026-03-02T23:00:00Z', 'backup-2026-03-02.zip'],
    ['a<b>:c.zip', '', 'abc.zip'],
  ])('backup %j is saved as %j', (file, created, name) => {
    expect(backupFileName({ file_name: file, created_at: created })).toBe(name);
  });

  it.each<[number, string]>([[1, 'تخصيص واحد'], [2, 'تخصيصان'], [3, '3 تخصيصات'], [10, '10 تخصيصات'], [11, '11 تخصيصاً'], [0, '0 تخصيصاً']])(
    '%d overrides read %s', (n, text) => {
      expect(overridesLabel(n)).toBe(text);
    });

  it.each<[string, string | null]>([['3.65', '3.65'], ['٣٫٦٥', '٣٫٦٥'], ['1,000', '1000'], ['0', null], ['-1', null], ['abc', null]])(
    'rate %j typed reads %j', (text, rate) => {
      expect(positiveRate(text)).toBe(rate);
    });

  it('reads the currencies panel error texts', () => {
    expect(currencyErrorText({ error: 'نص الخادم' }, 'x')).toBe('نص الخادم');
    expect(currencyErrorText({ error: { currency_code: ['العملة مضافة مسبقاً.'] } }, 'x')).toBe('العملة مضافة مسبقاً.');
    expect(currencyErrorText({}, 'احتياطي')).toBe('احتياطي');
  });
});

describe('regional panel rules', () => {
  const base: RegionalDraft = { ...defaultShopSettings().regional, sale_rounding_step: '0.50', print_show_tax_disclaimer: true,
    print_tax_disclaimer_text: '  ', tax_number: ' 123 ' };

  it('a country brings its zone, week, calendar and, unless locked, its currency and step', () => {
    expect(chooseCountry(base, 'JO', false)).toMatchObject({ timezone: 'Asia/Amman', week_start_day: 'sunday', currency_code: 'JOD',
      currency_decimal_places: 3, scale_price_divisor: 1000, sale_rounding_step: '1.000' });
    expect(chooseCountry(base, 'SA', true)).toMatchObject({ timezone: 'Asia/Riyadh', calendar_type: 'both', currency_code: 'ILS', sale_rounding_step: '0.50' });
    expect(chooseCountry(base, 'IQ', false)).toMatchObject({ currency_code: 'IQD', currency_decimal_places: 0, sale_rounding_step: '0' });
  });

  it('a currency keeps the step when it is one of its own', () => {
    expect(chooseCurrency(base, 'USD').sale_rounding_step).toBe('0.50');
    expect(chooseCurrency(base, 'KWD')).toMatchObject({ sale_rounding_step: '0', scale_price_divisor: 1000 });
    expect(chooseCurrency({ ...base, sale_rounding_step: '0.25' }, 'EGP').sale_rounding_step).toBe('1.00');
  });

  it('sends the currency only while it is not locked, the tax texts trimmed', () => {
    const open = regionalToSend(base, false);
    expect(open).toMatchObject({ currency_code: 'ILS', currency_decimal_places: 2, tax_number: '123' });
    expect(open['print_tax_disclaimer_text']).toBe('هذا المستند صادر عن النظام المحاسبي للمحل وليس إيصالاً ضريبياً.');
    expect(regionalToSend(base, true)).not.toHaveProperty('currency_code');
    expect(regionalErrorText({ error: { timezone: ['منطقة زمنية غير معروفة.'], detail: 'x' } })).toBe('منطقة زمنية غير معروفة.');
    expect(regionalErrorText({})).toBe('تعذّر حفظ الإعدادات الإقليمية');
  });

  it.each<[HeldPolicyKey, Record<string, unknown>, boolean, boolean]>([
    ['handoff_default_role', {}, true, false],
    ['handoff_default_role', { handoff_enabled: true }, true, true],
    ['edit_lease_seconds', {}, true, false],
    ['takeover_policy', { edit_mode: 'owner_only' }, true, true],
    ['takeover_ask_seconds', { edit_mode: 'single_editor' }, true, false],
    ['takeover_ask_seconds', { edit_mode: 'single_editor', takeover_policy: 'ask_holder' }, true, true],
    ['takeover_ask_seconds', { edit_mode: 'free', takeover_policy: 'ask_holder' }, true, false],
    ['held_stale_action', { held_stale_hours: 0 }, true, false],
    ['held_stale_action', { held_stale_hours: 1 }, true, true],
    ['draft_stale_action', { draft_stale_days: 3 }, true, true],
    ['shift_close_held', {}, false, false],
    ['shift_close_held', {}, true, true],
    ['conflict_policy', {}, false, true],
  ])('held-invoice field %s under %j (shifts %s) shows: %s', (key, policy, shifts, shown) => {
    expect(heldFieldShown(key, normaliseHeldPolicy(policy), shifts)).toBe(shown);
  });

  it('lays out every field of the held-invoice policy once', () => {
    const keys = HELD_SECTIONS.flatMap((s) => s.fields.map((f) => f.key));
    expect(new Set(keys).size).toBe(keys.length);
    expect(keys.sort()).toEqual(Object.keys(normaliseHeldPolicy({})).filter((k) => k !== 'delete_requires_reason').sort());
  });
});
