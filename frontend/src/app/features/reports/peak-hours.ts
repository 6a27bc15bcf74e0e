import { PeakCell } from './dashboard.service';

export const DAY_NAMES = ['السبت', 'الأحد', 'الإثنين', 'الثلاثاء', 'الأربعاء', 'الخميس', 'الجمعة'];
export const GRID_HOURS = Array.from({ length: 16 }, (_, i) => i + 8);
export const LEVEL_LABELS = ['هادئ جداً', 'نشاط خفيف', 'نشاط متوسط', 'نشاط عالي', 'ذروة قصوى'];

export interface GridCell {
  day: number;
  hour: number;
  label: string;
  invoices: number;
  sales: number;
  average: number;
  level: number;
}

const WORK_PERIODS = [
  { name: 'الفترة الصباحية', label: '08:00 ص - 12:00 م', from: 8, to: 11 },
  { name: 'فترة الظهيرة', label: '12:00 م - 17:00 م', from: 12, to: 16 },
  { name: 'الفترة المسائية', label: '17:00 م - 22:00 م', from: 17, to: 21 },
  { name: 'الفترة الليلية', label: '22:00 م - 24:00 ص', from: 22, to: 23 },
];

function levelOf(intensity: number): number {
  return intensity > 0.75 ? 4 : intensity > 0.5 ? 3 : intensity > 0.25 ? 2 : intensity > 0.05 ? 1 : 0;
}

/**
 * The heat map of the last days' sales: a grid of 7 days by the hours 8 to
 * 23, the cards and the work periods. The period's sales and invoices count
 * every cell received, also the hours the grid does not show.
 */
export function peakHoursView(cells: readonly PeakCell[]) {
  const valid = cells.filter((c) => Number.isInteger(c.day) && c.day >= 0 && c.day <= 6 && Number.isInteger(c.hour) && c.hour >= 0 && c.hour <= 23);
  const maxTotal = Math.max(1, ...valid.map((c) => Number(c.total) || 0));
  const maxCount = Math.max(1, ...valid.map((c) => Number(c.count) || 0));
  const at = new Map(valid.map((c) => [`${c.day}:${c.hour}`, c]));
  const grid: GridCell[][] = DAY_NAMES.map((_, day) => GRID_HOURS.map((hour) => {
    const c = at.get(`${day}:${hour}`);
    const total = Number(c?.total) || 0;
    const count = Number(c?.count) || 0;
    return {
      day, hour, label: `${String(hour).padStart(2, '0')}:00`, invoices: count, sales: Math.round(total),
      average: count ? Math.round(total / count) : 0, level: levelOf(Math.max(total / maxTotal, count / maxCount)),
    };
  }));
  let peak: GridCell | null = null;
  for (const row of grid) for (const cell of row) if ((cell.sales > 0 || cell.invoices > 0) && (!peak || cell.sales > peak.sales)) peak = cell;
  const daySums = DAY_NAMES.map((_, day) => valid.filter((c) => c.day === day).reduce((s, c) => s + (Number(c.total) || 0), 0));
  let busiest = -1;
  daySums.forEach((v, i) => { if (v > 0 && (busiest < 0 || v > daySums[busiest])) busiest = i; });
  const sales = valid.reduce((s, c) => s + (Number(c.total) || 0), 0);
  const invoices = valid.reduce((s, c) => s + (Number(c.count) || 0), 0);
  const gridSales = grid.flat().reduce((s, c) => s + c.sales, 0);
  const periods = WORK_PERIODS.map((p) => {
    const inside = grid.flat().filter((c) => c.hour >= p.from && c.hour <= p.to);
    return { ...p, sales: inside.reduce((s, c) => s + c.sales, 0), invoices: inside.reduce((s, c) => s + c.invoices, 0) };
  });
  const top = Math.max(0, ...periods.map((p) => p.sales));
  return {
    grid, peak, busiestDay: busiest >= 0 ? DAY_NAMES[busiest] : null, sales: Math.round(sales), invoices,
    average: invoices ? Math.round(sales / invoices) : 0,
    periods: gridSales > 0 ? periods.map((p) => {
      const share = Math.round((p.sales / gridSales) * 100);
      const note = top > 0 && p.sales === top ? `أعلى فترات الإقبال خلال آخر 30 يوماً (${share}% من المبيعات) — يُنصح بتركيز طاقم البيع فيها.`
        : share >= 20 ? `حركة متوسطة تمثّل ${share}% من إجمالي المبيعات (${p.invoices} فاتورة).` : 'حركة هادئة تناسب ترتيب الرفوف واستلام البضائع.';
      return { ...p, share, peak: top > 0 && p.sales === top, note };
    }) : [],
  };
}
