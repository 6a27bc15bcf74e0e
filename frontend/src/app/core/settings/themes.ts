export interface Theme {
  readonly id: string;
  readonly name: string;
  readonly group: 'light' | 'dark';
  /** Page, surface and accent colours. */
  readonly swatches: readonly [string, string, string];
}

export const THEMES: readonly Theme[] = [
  { id: 'classic', name: 'كستو الكلاسيكي', group: 'light', swatches: ['#FAF8F5', '#F4F1EA', '#12A355'] },
  { id: 'emerald', name: 'زمردي نظيف', group: 'light', swatches: ['#F8FAFC', '#F1F5F9', '#059669'] },
  { id: 'saffron', name: 'زعفران', group: 'light', swatches: ['#FDFAF4', '#F7EFE0', '#D97706'] },
  { id: 'cumin', name: 'كموني', group: 'light', swatches: ['#F8F6EF', '#EFECE0', '#9A6B1F'] },
  { id: 'nature', name: 'طبيعة', group: 'light', swatches: ['#F4F8F4', '#E8F1E8', '#2E6F40'] },
  { id: 'navy', name: 'كحلي مصرفي', group: 'light', swatches: ['#F6F8FC', '#ECF1F9', '#1D4ED8'] },
  { id: 'teal', name: 'بحري وتيل', group: 'light', swatches: ['#F4FAFA', '#E6F3F3', '#0F766E'] },
  { id: 'plum', name: 'خزامى ملكي', group: 'light', swatches: ['#F9F7FC', '#EFEBF7', '#6D28D9'] },
  { id: 'slate', name: 'فحمي محايد', group: 'light', swatches: ['#F8FAFC', '#F1F5F9', '#334155'] },
  { id: 'dark-midnight', name: 'ليلي مريح', group: 'dark', swatches: ['#0B1120', '#1E293B', '#10B981'] },
  { id: 'dark-saffron', name: 'زعفران داكن', group: 'dark', swatches: ['#14110E', '#2C251E', '#F59E0B'] },
  { id: 'dark-nature', name: 'طبيعة داكنة', group: 'dark', swatches: ['#0C1410', '#1D3026', '#34D399'] },
  { id: 'dark-obsidian', name: 'أوبسيديان فحمي', group: 'dark', swatches: ['#0F1012', '#252932', '#38BDF8'] },
];

export const DEFAULT_THEME = 'emerald';
export const THEME_KEY = 'kesto_ui_theme';

export function findTheme(id: unknown): Theme | undefined {
  return THEMES.find((t) => t.id === id);
}
