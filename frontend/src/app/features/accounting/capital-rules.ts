import { toThousandthsOr } from '../../core/money';
import { DonutPart } from '../../shared/chart/donut-chart';

/** One part of a capital chart as the server gives it; `key` says what it stands for. */
export interface CapitalPart {
  key?: string;
  label: string;
  value: unknown;
}

/** The report's sections a chart part leads to. */
export type CapitalSection = 'assets' | 'inventory' | 'receivables' | 'payables' | 'liabilities';

const SECTION_OF: Record<string, CapitalSection> = {
  assets: 'assets', cash: 'assets', bank: 'assets', cheques: 'assets', incoming_cheques: 'assets', fixed_assets: 'assets',
  inventory: 'inventory', receivables: 'receivables', payables: 'payables',
  liabilities: 'liabilities', outgoing_cheques: 'liabilities', other_liabilities: 'liabilities',
};

/** Where clicking a part scrolls: cash, bank and cheques to the assets, stock to the inventory, debts to their party's section. */
export function capitalSection(part: CapitalPart | undefined): CapitalSection | null {
  return (part?.key && SECTION_OF[part.key]) || null;
}

const PALETTE = ['#0f766e', '#2563eb', '#d97706', '#7c3aed', '#db2777', '#059669', '#64748b', '#dc2626'];

/** A chart's parts as donut slices in units, coloured in turn. */
export function donutParts(parts: readonly CapitalPart[]): DonutPart[] {
  return parts.map((p, i) => ({ label: p.label, value: toThousandthsOr(p.value, 0) / 1000, color: PALETTE[i % PALETTE.length] }));
}

export const readParts = (v: unknown): CapitalPart[] => (Array.isArray(v) ? (v as CapitalPart[]).filter((p) => p && typeof p === 'object') : []);
