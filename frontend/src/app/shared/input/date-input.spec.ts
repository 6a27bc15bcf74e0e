import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { ChangeDetectionStrategy, Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatCalendarDate, readTypedDate } from '../../core/regional/date-format';
import { DEFAULT_REGIONAL, DateFormat, RegionalSettings } from '../../core/regional/regional-settings';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { KitForm, KitSubmit } from '../form/form-validity';
import { KitDateInput } from './date-input';

const r = (over: Partial<RegionalSettings>): RegionalSettings => ({ ...DEFAULT_REGIONAL, ...over });

describe('a typed date', () => {
  it.each([
    // Each of the shop's formats, as the field shows it, reads back.
    ['05/03/2027', '2027-03-05'],
    ['05-03-2027', '2027-03-05'],
    ['2027-03-05', '2027-03-05'],
    // Single digits, dots, spaces around, and the other separators.
    ['5/3/2027', '2027-03-05'],
    ['5.3.2027', '2027-03-05'],
    ['  2027/3/5 ', '2027-03-05'],
    // Arabic-Indic and Persian digits, and a pasted text carrying direction marks.
    ['٠٥/٠٣/٢٠٢٧', '2027-03-05'],
    ['۲۰۲۷-۰۳-۰۵', '2027-03-05'],
    ['\u200f٣١/١٢/٢٠٢٦\u200e', '2026-12-31'],
    ['29/02/2028', '2028-02-29'],
    ['', ''],
    ['   ', ''],
    // Days that do not exist, a month first, parts missing, letters.
    ['31/02/2027', null],
    ['29/02/2027', null],
    ['2027-02-30', null],
    ['12/31/2026', null],
    ['00/01/2027', null],
    ['05/03/27', null],
    ['05/03', null],
    ['05/O3/2027', null],
    ['2027-03-05T10:00', null],
    ['0000-01-01', null],
  ])('%j reads as %j', (text, day) => {
    expect(readTypedDate(text)).toBe(day);
  });

  it.each([
    ['DD/MM/YYYY', 'western', '31/12/2026'],
    ['DD-MM-YYYY', 'western', '31-12-2026'],
    ['YYYY-MM-DD', 'western', '2026-12-31'],
    ['DD/MM/YYYY', 'arabic_indic', '٣١/١٢/٢٠٢٦'],
    ['YYYY-MM-DD', 'arabic_indic', '٢٠٢٦-١٢-٣١'],
  ] as const)('in a %s shop with %s digits shows as %j and reads back', (format, numerals, text) => {
    // Gregorian whatever the shop's calendar: the field types a Gregorian day.
    const regional = r({ date_format: format as DateFormat, numeral_system: numerals, calendar_type: 'both' });
    expect(formatCalendarDate('2026-12-31', regional)).toBe(text);
    expect(readTypedDate(text)).toBe('2026-12-31');
  });

  it('shows nothing for a value that is not a calendar date', () => {
    expect(['', null, '2027-02-30', '2027-03-05T10:00:00Z'].map((v) => formatCalendarDate(v, DEFAULT_REGIONAL))).toEqual(['', '', '', '']);
  });
});

@Component({
  imports: [KitForm, KitSubmit, KitDateInput],
  template: `
    <section kitForm>
      <kit-date-input testId="day" [(value)]="day" max="2026-12-31" />
      <button type="button" data-testid="save" kitSubmit (kitSubmit)="saves.push(day())">حفظ</button>
    </section>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
class Host {
  readonly day = signal('2026-03-05');
  readonly saves: string[] = [];
}

async function render(settings: Record<string, unknown>) {
  TestBed.configureTestingModule({
    providers: [provideHttpClient(), provideHttpClientTesting(), provideRouter([]),
      { provide: LOCAL_STORE, useValue: memoryStore({ store_settings_snapshot: JSON.stringify({ name: 'x', enable_pos: true, ...settings }) }) }],
  });
  const fixture = TestBed.createComponent(Host);
  document.body.appendChild(fixture.nativeElement);
  const settle = async () => {
    fixture.detectChanges();
    await fixture.whenStable();
  };
  await settle();
  const q = (id: string) => document.querySelector(`[data-testid="${id}"]`) as HTMLInputElement | null;
  const type = async (text: string) => {
    q('day')!.value = text;
    q('day')!.dispatchEvent(new Event('input'));
    await settle();
  };
  const leave = async () => {
    q('day')!.dispatchEvent(new Event('blur'));
    await settle();
  };
  const press = async () => {
    q('save')!.click();
    await settle();
  };
  return { fixture, host: fixture.componentInstance, q, type, leave, press, settle };
}

describe('the kit date field', () => {
  // 22:15 UTC on 31 December is already 1 January in Hebron: the calendar's today is the shop's.
  beforeEach(() => {
    vi.useFakeTimers({ now: Date.UTC(2026, 11, 31, 22, 15), toFake: ['Date'] });
    vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined)));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    document.body.innerHTML = '';
  });

  it('shows its day in the shop format and digits and keeps the calendar date as its value', async () => {
    const { host, q, type, leave, press } = await render({ date_format: 'DD-MM-YYYY', numeral_system: 'arabic_indic' });
    expect(q('day')!.value).toBe('٠٥-٠٣-٢٠٢٦');
    expect(q('day')!.placeholder).toBe('DD-MM-YYYY');
    await type('١٢/١١/٢٠٢٦');
    expect(host.day()).toBe('2026-11-12');
    await leave();
    expect(q('day')!.value).toBe('١٢-١١-٢٠٢٦');
    await press();
    expect(host.saves).toEqual(['2026-11-12']);
  });

  it('holds the save back while its text does not read, and says why once left', async () => {
    const { host, q, type, leave, press } = await render({});
    await type('31/02/2026');
    expect(host.day()).toBe('2026-03-05');
    expect(q('day-error')).toBeNull();
    expect(q('save')!.getAttribute('aria-disabled')).toBe('true');
    await leave();
    expect(q('day-error')!.textContent).toBe('تاريخ غير صالح: "31/02/2026"، اكتبه بالصيغة DD/MM/YYYY');
    await press();
    expect(host.saves).toEqual([]);
    expect(document.activeElement).toBe(q('day'));
    await type('');
    expect(q('day-error')).toBeNull();
    await press();
    expect(host.saves).toEqual(['']);
  });

  it('picks a day from a month that begins on the shop first weekday', async () => {
    const { host, q, settle, press } = await render({ timezone: 'Asia/Hebron', week_start_day: 'monday' });
    q('day-open')!.click();
    await settle();
    const calendar = q('day-calendar')!;
    expect(calendar.querySelector('[data-testid="calendar-title"]')!.textContent).toBe('مارس 2026');
    expect(calendar.querySelector('.kcal__weekday')!.textContent).toBe('اثنين');
    // 1 March 2026 is a Sunday: six blank cells lead a week that starts on Monday.
    expect([...calendar.querySelectorAll('.kcal__grid > *')].findIndex((c) => c.getAttribute('data-day') === '2026-03-01')).toBe(7 + 6);
    (calendar.querySelector('[data-day="2026-03-20"]') as HTMLButtonElement).click();
    await settle();
    expect(host.day()).toBe('2026-03-20');
    expect(q('day')!.value).toBe('20/03/2026');
    expect(q('day-calendar')).toBeNull();
    q('day-open')!.click();
    await settle();
    // Today in Hebron is past the field's last day: it cannot be picked.
    for (let i = 0; i < 10; i++) (q('day-calendar')!.querySelector('[data-testid="calendar-next"]') as HTMLButtonElement).click();
    await settle();
    expect(q('day-calendar')!.querySelector('[data-testid="calendar-title"]')!.textContent).toBe('يناير 2027');
    expect((q('day-calendar')!.querySelector('[data-day="2027-01-01"]') as HTMLButtonElement).disabled).toBe(true);
    expect((q('day-calendar')!.querySelector('[data-testid="calendar-today"]') as HTMLButtonElement).disabled).toBe(true);
    await press();
    expect(host.saves).toEqual(['2026-03-20']);
  });
});
