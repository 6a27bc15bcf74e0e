/** The banks and wallets the fund form fills names from, and the logo a bank fund shows. */
export interface BankEntry {
  key: string;
  name: string;
  english: string;
  kind: 'bank' | 'wallet' | 'cash_box';
  logo: string;
  colour: string;
  keywords: readonly string[];
}

export const BANKS: readonly BankEntry[] = [
  { key: 'aib', name: 'البنك الإسلامي العربي', english: 'Arab Islamic Bank', kind: 'bank', logo: 'aib.png', colour: '#0f766e', keywords: ['الاسلامي العربي', 'arab islamic', 'aib'] },
  { key: 'pib', name: 'البنك الإسلامي الفلسطيني', english: 'Palestine Islamic Bank', kind: 'bank', logo: 'pib.png', colour: '#15803d', keywords: ['الاسلامي الفلسطيني', 'palestine islamic', 'pib'] },
  { key: 'bop', name: 'بنك فلسطين', english: 'Bank of Palestine', kind: 'bank', logo: 'bop.png', colour: '#1d4ed8', keywords: ['بنك فلسطين', 'bank of palestine', 'bop'] },
  { key: 'arabbank', name: 'البنك العربي', english: 'Arab Bank', kind: 'bank', logo: 'arabbank.svg', colour: '#b45309', keywords: ['العربي', 'arab bank'] },
  { key: 'quds', name: 'بنك القدس', english: 'Quds Bank', kind: 'bank', logo: 'quds.png', colour: '#7c2d12', keywords: ['القدس', 'quds'] },
  { key: 'safa', name: 'بنك الصفا', english: 'Safa Bank', kind: 'bank', logo: 'safa.png', colour: '#0369a1', keywords: ['الصفا', 'safa'] },
  { key: 'jawwalpay', name: 'جوال باي (محفظة)', english: 'Jawwal Pay', kind: 'wallet', logo: 'jawwalpay.png', colour: '#65a30d', keywords: ['جوال', 'jawwal'] },
  { key: 'palpay', name: 'بال باي (محفظة/سداد)', english: 'PalPay', kind: 'wallet', logo: 'palpay.png', colour: '#9333ea', keywords: ['بال باي', 'palpay'] },
  { key: 'paypal', name: 'باي بال', english: 'PayPal', kind: 'wallet', logo: 'paypal.svg', colour: '#1e40af', keywords: ['باي بال', 'paypal'] },
  { key: 'other_bank', name: 'بنك محلي / دولي آخر', english: 'Other bank', kind: 'bank', logo: 'other_bank.svg', colour: '#475569', keywords: ['بنك', 'bank'] },
  { key: 'other_wallet', name: 'محفظة إلكترونية أخرى', english: 'Other wallet', kind: 'wallet', logo: 'other_wallet.svg', colour: '#64748b', keywords: ['محفظه', 'wallet'] },
  { key: 'supplier_cash_box', name: 'صندوق خاص بالمورد', english: 'Supplier cash box', kind: 'cash_box', logo: 'other_bank.svg', colour: '#64748b', keywords: ['صندوق المورد'] },
];

/** A name as the directory compares it: lower case, trimmed, without marks or tatweel, alef and teh marbuta and alef maqsura folded. */
export function normaliseBankName(text: string): string {
  return text.toLowerCase().trim()
    .replace(/[\u064B-\u0670\u0640]/g, '')
    .replace(/[أإآٱ]/g, 'ا').replace(/ة/g, 'ه').replace(/ى/g, 'ي')
    .replace(/\s+/g, ' ');
}

/** The first entry one of whose keywords the name contains, in the directory's order; `other_bank` when none does. */
export function matchBank(name: string): BankEntry {
  const n = normaliseBankName(name);
  return BANKS.find((b) => b.keywords.some((k) => n.includes(normaliseBankName(k)))) ?? BANKS.find((b) => b.key === 'other_bank')!;
}

/** The directory entry whose logo a bank fund shows; cash funds show none. */
export function fundMark(fund: { fund_type: string; fund_name: string }): BankEntry | null {
  return fund.fund_type === 'bank' ? matchBank(fund.fund_name) : null;
}

/** An IBAN as shown: no spaces, upper case, in groups of four. */
export function ibanGroups(iban: string): string {
  return iban.replace(/\s+/g, '').toUpperCase().replace(/(.{4})(?=.)/g, '$1 ');
}
