/** The till's payment buttons. */
export type TillPaymentType = 'cash' | 'card' | 'bank_transfer' | 'mixed' | 'credit' | 'cash_bank_return' | 'clearing' | 'insurance';

/**
 * Whether the shop's payment methods allow the button: a transfer needs
 * "bank_transfer" or "bank", cash with a bank return needs cash and one of
 * those; mixed is always offered.
 */
export function paymentMethodEnabled(type: TillPaymentType, allowed: (method: string) => boolean): boolean {
  const bank = allowed('bank_transfer') || allowed('bank');
  switch (type) {
    case 'mixed':
    case 'insurance':
      return true;
    case 'bank_transfer':
      return bank;
    case 'cash_bank_return':
      return allowed('cash') && bank;
    default:
      return allowed(type);
  }
}
