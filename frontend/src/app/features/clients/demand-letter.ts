export type LetterTone = 'friendly' | 'formal' | 'firm';

/** A demand letter in one of three tones; the store name defaults to "المتجر". */
export function demandLetter(tone: LetterTone, name: string, balance: string, storeName?: string | null): string {
  const store = (storeName ?? '').trim() || 'المتجر';
  switch (tone) {
    case 'friendly':
      return [`مرحباً ${name} 👋`, '', `نود تذكيركم بأن رصيدكم المستحق لدى ${store} يبلغ حالياً ${balance}.`, '',
        'نأمل منكم التكرم بتسديد المبلغ في أقرب وقت ممكن.', '', 'شاكرين لكم حسن تعاملكم 🙏', store].join('\n');
    case 'formal':
      return [`السيد/ة ${name} المحترم/ة،`, '', 'تحية طيبة وبعد،', '', `نود إعلامكم بأن رصيدكم المستحق لدى ${store} يبلغ حالياً ${balance}.`, '',
        'نرجو التكرم بتسوية المبلغ المستحق خلال الأيام القادمة.', '', 'نشكر لكم تعاونكم وثقتكم الدائمة.', '', 'مع فائق الاحترام،', store].join('\n');
    case 'firm':
      return [`السيد/ة ${name} المحترم/ة،`, '', 'تحية طيبة،', '',
        `نود لفت انتباهكم إلى أن رصيدكم المستحق لدى ${store} البالغ ${balance} لم يتم تسديده حتى الآن رغم التذكيرات السابقة.`, '',
        'نرجو منكم المبادرة بتسوية المبلغ المستحق في أقرب فرصة ممكنة تجنباً لأي إجراءات إضافية.', '', 'مع التقدير،', store].join('\n');
  }
}

export const LETTER_TONES: readonly { id: LetterTone; label: string }[] = [
  { id: 'friendly', label: 'ودّي' }, { id: 'formal', label: 'رسمي' }, { id: 'firm', label: 'حازم' },
];

/** A balance check older than this is redone before the letter is sent or copied. */
export const LETTER_CHECK_TTL_MS = 60_000;

/** The statement link's part of a letter: the link's own suffix, else the shop's with the address and the PIN (or nothing) put in. */
export function letterSuffix(link: { url: string; pin?: string | null; messageSuffix?: string | null }, shopSuffix: string): string {
  if (link.messageSuffix) return link.messageSuffix;
  return shopSuffix.replace(/\{link\}/g, link.url).replace(/\{pin\}/g, link.pin ?? '');
}

/** The statement link sent alone. */
export const linkOnlyText = (name: string, suffix: string): string => `مرحباً ${name}، يمكنك الاطّلاع على كشف حسابك مباشرة:${suffix}`;
