/** The grid's fixed type tabs (outside the restaurant mode), after "الكل" and the categories. */
export const TYPE_TABS: readonly { id: string; label: string }[] = [
  { id: 'type:manufactured', label: 'وجبات ومصنّع' },
  { id: 'type:weighted', label: 'أصناف الميزان' },
  { id: 'type:service', label: 'الخدمات' },
  { id: 'type:raw_material', label: 'مواد خام' },
  { id: 'inactive', label: 'غير نشط' },
];

export const SORT_CYCLE = ['default', 'price-asc', 'price-desc', 'name'] as const;

export const SORT_LABELS: Record<(typeof SORT_CYCLE)[number], string> = {
  default: 'الترتيب الافتراضي',
  'price-asc': 'السعر تصاعدياً',
  'price-desc': 'السعر تنازلياً',
  name: 'الاسم',
};

export const PAGE_SIZE = 60;
export const SHOW_IMAGES_KEY = 'kesto.pos.showImages';
export const LONG_PRESS_MS = 550;
export const LONG_PRESS_SLOP_PX = 10;
