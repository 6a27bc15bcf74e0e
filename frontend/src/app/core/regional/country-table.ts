export type CalendarType = 'gregorian' | 'hijri' | 'both';
export type WeekStart = 'saturday' | 'sunday' | 'monday';

export interface CountryRow {
  readonly code: string;
  readonly nameAr: string;
  readonly dialCodes: readonly string[];
  readonly currency: string;
  readonly commonCurrencies: readonly string[];
  readonly timezone: string;
  readonly timezones: readonly string[];
  readonly calendar: CalendarType;
  readonly weekStart: WeekStart;
}

function row(code: string, nameAr: string, dial: string[], currency: string, common: string[], timezones: string[],
  calendar: CalendarType, weekStart: WeekStart): CountryRow {
  return { code, nameAr, dialCodes: dial, currency, commonCurrencies: common, timezone: timezones[0], timezones, calendar, weekStart };
}

export const COUNTRIES: readonly CountryRow[] = [
  row('PS', 'فلسطين', ['970', '972'], 'ILS', ['ILS', 'JOD', 'USD'], ['Asia/Hebron', 'Asia/Gaza'], 'gregorian', 'saturday'),
  row('JO', 'الأردن', ['962'], 'JOD', ['JOD', 'USD'], ['Asia/Amman'], 'gregorian', 'sunday'),
  row('YE', 'اليمن', ['967'], 'YER', ['YER', 'SAR', 'USD'], ['Asia/Aden'], 'gregorian', 'saturday'),
  row('SA', 'السعودية', ['966'], 'SAR', ['SAR'], ['Asia/Riyadh'], 'both', 'sunday'),
  row('AE', 'الإمارات', ['971'], 'AED', ['AED'], ['Asia/Dubai'], 'gregorian', 'monday'),
  row('EG', 'مصر', ['20'], 'EGP', ['EGP', 'USD'], ['Africa/Cairo'], 'gregorian', 'sunday'),
  row('KW', 'الكويت', ['965'], 'KWD', ['KWD'], ['Asia/Kuwait'], 'gregorian', 'sunday'),
  row('QA', 'قطر', ['974'], 'QAR', ['QAR'], ['Asia/Qatar'], 'gregorian', 'sunday'),
  row('BH', 'البحرين', ['973'], 'BHD', ['BHD'], ['Asia/Bahrain'], 'gregorian', 'sunday'),
  row('OM', 'عُمان', ['968'], 'OMR', ['OMR'], ['Asia/Muscat'], 'gregorian', 'sunday'),
  row('IQ', 'العراق', ['964'], 'IQD', ['IQD', 'USD'], ['Asia/Baghdad'], 'gregorian', 'sunday'),
  row('LB', 'لبنان', ['961'], 'LBP', ['LBP', 'USD'], ['Asia/Beirut'], 'gregorian', 'monday'),
  row('SY', 'سوريا', ['963'], 'SYP', ['SYP', 'USD'], ['Asia/Damascus'], 'gregorian', 'sunday'),
  row('MA', 'المغرب', ['212'], 'MAD', ['MAD', 'EUR'], ['Africa/Casablanca'], 'gregorian', 'monday'),
  row('DZ', 'الجزائر', ['213'], 'DZD', ['DZD', 'EUR'], ['Africa/Algiers'], 'gregorian', 'sunday'),
  row('TN', 'تونس', ['216'], 'TND', ['TND', 'EUR'], ['Africa/Tunis'], 'gregorian', 'monday'),
  row('LY', 'ليبيا', ['218'], 'LYD', ['LYD', 'USD', 'EUR'], ['Africa/Tripoli'], 'gregorian', 'sunday'),
  row('SD', 'السودان', ['249'], 'SDG', ['SDG', 'USD'], ['Africa/Khartoum'], 'gregorian', 'sunday'),
  row('MR', 'موريتانيا', ['222'], 'MRU', ['MRU', 'EUR', 'USD'], ['Africa/Nouakchott'], 'gregorian', 'monday'),
  row('SO', 'الصومال', ['252'], 'SOS', ['SOS', 'USD'], ['Africa/Mogadishu'], 'gregorian', 'saturday'),
  row('DJ', 'جيبوتي', ['253'], 'DJF', ['DJF', 'USD', 'EUR'], ['Africa/Djibouti'], 'gregorian', 'sunday'),
  row('KM', 'جزر القمر', ['269'], 'KMF', ['KMF', 'EUR'], ['Indian/Comoro'], 'gregorian', 'monday'),
  row('OTHER', 'دولة أخرى / عالمي', [], 'USD', ['USD', 'EUR', 'GBP', 'TRY'], ['UTC', 'Europe/Istanbul', 'Europe/London',
    'Europe/Berlin', 'Europe/Paris', 'America/New_York', 'America/Chicago', 'America/Los_Angeles', 'Asia/Kuala_Lumpur'], 'gregorian', 'monday'),
];

const BY_CODE = new Map(COUNTRIES.map((c) => [c.code, c]));

/** The row of a code (trimmed, upper-cased), or undefined. */
export function findCountry(code: unknown): CountryRow | undefined {
  return typeof code === 'string' ? BY_CODE.get(code.trim().toUpperCase()) : undefined;
}
