/** One line of the till's cart (also the line of a held invoice and of the saved active cart). */
export interface CartLine {
  product?: string | number;
  product_name: string;
  /** The catalogue's product type ("manufactured" lines go on the kitchen slip). */
  product_type?: string;
  product_unit?: string | number;
  unit_name: string;
  conversion_factor: number;
  /** In the sale unit, three decimals. */
  quantity: number;
  /** Unit price in the invoice currency. */
  price: number;
  /** The price the catalogue gives (before a client's book or an edit), for `list_price` and resets. */
  list_price?: number;
  /** price × quantity at the invoice decimals. */
  total_price: number;
  /** Signed amount added to the line's payable (weight sold by amount). */
  amount_adjustment?: number;
  batch_number?: string;
  expiry_date?: string;
  original_price_currency?: string;
  original_foreign_price?: number;
  is_checked: boolean;
  cost_price?: number;
}

/** A quantity kept to three decimals. */
export const roundQuantity = (q: number): number => Math.round(q * 1000) / 1000;
