/** The four forms of a counted noun: one, two, three to ten, and after eleven to ninety-nine. */
export interface CountedNoun {
  readonly singular: string;
  readonly dual: string;
  readonly plural: string;
  readonly accusative: string;
}

export interface CurrencyRow {
  readonly code: string;
  readonly nameAr: string;
  readonly symbol: string;
  readonly altSymbol: string;
  /** Number of minor-unit digits. */
  readonly minor: number;
  /** Default display decimals. */
  readonly display: 0 | 2 | 3;
  /** The till's total-rounding choices, as texts ("0" = no rounding). */
  readonly roundingSteps: readonly string[];
  readonly quickCash: readonly number[];
  readonly main: CountedNoun;
  readonly sub: CountedNoun;
  readonly mainFeminine: boolean;
  readonly subFeminine: boolean;
}

const noun = (singular: string, dual: string, plural: string, accusative: string): CountedNoun => ({ singular, dual, plural, accusative });

const shekel = noun('شيكل', 'شيكلان', 'شواكل', 'شيكلاً');
const agora = noun('أغورة', 'أغورتان', 'أغورات', 'أغورة');
const dinar = noun('دينار', 'ديناران', 'دنانير', 'ديناراً');
const fils = noun('فلس', 'فلسان', 'فلوس', 'فلساً');
const riyal = noun('ريال', 'ريالان', 'ريالات', 'ريالاً');
const halala = noun('هللة', 'هللتان', 'هللات', 'هللة');
const dirham = noun('درهم', 'درهمان', 'دراهم', 'درهماً');
const pound = noun('جنيه', 'جنيهان', 'جنيهات', 'جنيهاً');
const piastre = noun('قرش', 'قرشان', 'قروش', 'قرشاً');
const baisa = noun('بيسة', 'بيستان', 'بيسات', 'بيسة');
const lira = noun('ليرة', 'ليرتان', 'ليرات', 'ليرة');
const centime = noun('سنتيم', 'سنتيمان', 'سنتيمات', 'سنتيماً');
const millime = noun('مليم', 'مليمان', 'مليمات', 'مليماً');
const ouguiya = noun('أوقية', 'أوقيتان', 'أوقيات', 'أوقية');
const khoums = noun('خمس', 'خمسان', 'أخماس', 'خمساً');
const shilling = noun('شلن', 'شلنان', 'شلنات', 'شلناً');
const cent = noun('سنت', 'سنتان', 'سنتات', 'سنتاً');
const franc = noun('فرنك', 'فرنكان', 'فرنكات', 'فرنكاً');
const dollar = noun('دولار', 'دولاران', 'دولارات', 'دولاراً');
const euro = noun('يورو', 'يورو', 'يورو', 'يورو');
const penny = noun('بنس', 'بنسان', 'بنسات', 'بنساً');

/** The new Saudi riyal sign (drawn by our own small font where the system fonts lack it). */
export const NEW_RIYAL_SIGN = '\u20C1';

type Words = [CountedNoun, CountedNoun, boolean, boolean];

function row(code: string, nameAr: string, symbol: string, altSymbol: string, minor: number, display: 0 | 2 | 3,
  roundingSteps: string[], quickCash: number[], [main, sub, mainFeminine, subFeminine]: Words): CurrencyRow {
  return { code, nameAr, symbol, altSymbol, minor, display, roundingSteps, quickCash, main, sub, mainFeminine, subFeminine };
}

const D3 = ['0', '0.050', '0.250', '0.500', '1.000'];
const D2 = ['0', '0.50', '1.00', '5.00'];

export const CURRENCIES: readonly CurrencyRow[] = [
  row('ILS', 'شيكل جديد', '₪', 'ش.ج', 2, 2, ['0', '0.50', '1.00'], [10, 20, 50, 100, 200], [shekel, agora, false, true]),
  row('JOD', 'دينار أردني', 'د.أ', '', 3, 3, D3, [1, 5, 10, 20, 50], [dinar, fils, false, false]),
  row('SAR', 'ريال سعودي', 'ر.س', NEW_RIYAL_SIGN, 2, 2, D2, [5, 10, 50, 100, 500], [riyal, halala, false, true]),
  row('YER', 'ريال يمني', 'ر.ي', '', 2, 0, ['0', '50', '100', '250', '500', '1000'], [500, 1000, 5000, 10000, 20000], [riyal, fils, false, false]),
  row('AED', 'درهم إماراتي', 'د.إ', '', 2, 2, ['0', '0.25', '0.50', '1.00'], [5, 10, 50, 100, 500], [dirham, fils, false, false]),
  row('EGP', 'جنيه مصري', 'ج.م', '', 2, 2, D2, [10, 20, 50, 100, 200], [pound, piastre, false, false]),
  row('KWD', 'دينار كويتي', 'د.ك', '', 3, 3, D3, [1, 5, 10, 20], [dinar, fils, false, false]),
  row('QAR', 'ريال قطري', 'ر.ق', '', 2, 2, D2, [5, 10, 50, 100, 500], [riyal, dirham, false, false]),
  row('BHD', 'دينار بحريني', 'د.ب', '', 3, 3, D3, [1, 5, 10, 20], [dinar, fils, false, false]),
  row('OMR', 'ريال عماني', 'ر.ع', '', 3, 3, D3, [1, 5, 10, 20, 50], [riyal, baisa, false, true]),
  row('IQD', 'دينار عراقي', 'د.ع', '', 3, 0, ['0', '250', '500', '1000'], [1000, 5000, 10000, 25000, 50000], [dinar, fils, false, false]),
  row('LBP', 'ليرة لبنانية', 'ل.ل', '', 2, 0, ['0', '1000', '5000', '10000'], [10000, 20000, 50000, 100000], [lira, piastre, true, false]),
  row('SYP', 'ليرة سورية', 'ل.س', '', 2, 0, ['0', '100', '500', '1000'], [500, 1000, 2000, 5000], [lira, piastre, true, false]),
  row('MAD', 'درهم مغربي', 'د.م', '', 2, 2, D2, [10, 20, 50, 100, 200], [dirham, centime, false, false]),
  row('DZD', 'دينار جزائري', 'د.ج', '', 2, 2, ['0', '5.00', '10.00', '50.00', '100.00'], [100, 200, 500, 1000, 2000], [dinar, centime, false, false]),
  row('TND', 'دينار تونسي', 'د.ت', '', 3, 3, ['0', '0.050', '0.100', '0.500', '1.000'], [5, 10, 20, 50], [dinar, millime, false, false]),
  row('LYD', 'دينار ليبي', 'د.ل', '', 3, 3, ['0', '0.250', '0.500', '1.000'], [5, 10, 20, 50], [dinar, dirham, false, false]),
  row('SDG', 'جنيه سوداني', 'ج.س', '', 2, 2, ['0', '50', '100', '500', '1000'], [100, 200, 500, 1000], [pound, piastre, false, false]),
  row('MRU', 'أوقية موريتانية', 'أ.م', '', 2, 2, ['0', '1.00', '5.00', '10.00'], [50, 100, 200, 500, 1000], [ouguiya, khoums, true, false]),
  row('SOS', 'شلن صومالي', 'ش.ص', '', 2, 0, ['0', '500', '1000'], [1000, 5000, 10000, 20000, 50000], [shilling, cent, false, false]),
  row('DJF', 'فرنك جيبوتي', 'ف.ج', '', 0, 0, ['0', '50', '100', '500'], [500, 1000, 2000, 5000, 10000], [franc, centime, false, false]),
  row('KMF', 'فرنك قمري', 'ف.ق', '', 0, 0, ['0', '50', '100', '500'], [500, 1000, 2000, 5000, 10000], [franc, centime, false, false]),
  row('USD', 'دولار أمريكي', '$', '$', 2, 2, ['0', '0.50', '1.00'], [5, 10, 20, 50, 100], [dollar, cent, false, false]),
  row('EUR', 'يورو', '€', '€', 2, 2, ['0', '0.50', '1.00'], [5, 10, 20, 50, 100], [euro, cent, false, false]),
  row('GBP', 'جنيه إسترليني', '£', '£', 2, 2, ['0', '0.50', '1.00'], [5, 10, 20, 50], [pound, penny, false, false]),
  row('TRY', 'ليرة تركية', '₺', '₺', 2, 2, ['0', '1.00', '5.00', '10.00'], [10, 20, 50, 100, 200], [lira, piastre, true, false]),
];

const BY_CODE = new Map(CURRENCIES.map((c) => [c.code, c]));

/** The row of a code (trimmed, upper-cased), or undefined. */
export function findCurrency(code: unknown): CurrencyRow | undefined {
  return typeof code === 'string' ? BY_CODE.get(code.trim().toUpperCase()) : undefined;
}
