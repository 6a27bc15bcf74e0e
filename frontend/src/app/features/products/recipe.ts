import { Thousandths } from '../../core/money';
import { readQuantityText } from './quantity-text';

export interface RecipeLine {
  component_product: string | number | null;
  quantity: string;
  unit: string;
  waste_percentage: string;
  additional_cost: string;
  notes?: string;
}

/** Component units of weight, in grams. */
const GRAMS: Record<string, number> = { 'ملغ': 0.001, 'غرام': 1, 'كيلو': 1000, 'كغ': 1000 };

/**
 * How many of the component's own unit one line unit is: its packing unit's
 * factor, a weight unit against the component's weight unit, else 1.
 */
export function lineUnitFactor(lineUnit: string, componentUnit: string, packing: readonly { unit_name?: string; conversion_factor?: unknown }[] = []): number {
  if (!lineUnit || lineUnit === componentUnit) return 1;
  const unit = packing.find((u) => u.unit_name === lineUnit);
  if (unit) return Number(unit.conversion_factor) || 1;
  if (GRAMS[lineUnit] && GRAMS[componentUnit]) return GRAMS[lineUnit] / GRAMS[componentUnit];
  return 1;
}

/**
 * One line's cost per unit made: (component cost × quantity × unit factor ×
 * (1 + waste%/100) + additional cost) ÷ yield, in thousandths; null when the
 * quantity cannot be read.
 */
export function recipeLineCost(cost: Thousandths, line: Pick<RecipeLine, 'quantity' | 'waste_percentage' | 'additional_cost'>, unitFactor: number, recipeYield: number, additional: Thousandths = 0): Thousandths | null {
  const q = readQuantityText(line.quantity);
  if (q === null) return null;
  const waste = Number(readQuantityText(line.waste_percentage || '0') ?? 0);
  const made = recipeYield > 0 ? recipeYield : 1;
  return Math.round((cost * q * unitFactor * (1 + waste / 100) + additional) / made);
}

/** What one production order consumes of a line: quantity × (1 + waste%) × order ÷ yield, 4 decimals. */
export function consumedQuantity(lineQuantity: number, waste: number, order: number, recipeYield: number): number {
  return Math.round((lineQuantity * (1 + waste / 100) * order / (recipeYield > 0 ? recipeYield : 1)) * 10_000) / 10_000;
}
