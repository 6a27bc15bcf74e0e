import { mirrorTable } from '../../offline/layout';
import { displayNameOf } from '../../offline/sync/mirror/sync-labels';

export const NO_LOCAL_COPY_TITLE = 'لا توجد نسخة محلية على هذا المتصفح';

/** The words of the notice for the tables a device keeps no copy of, named as the sync screen names them. */
export function noLocalCopyText(tables: readonly string[]): string {
  const names = tables.map((t) => displayNameOf(mirrorTable(t)?.label ?? t));
  return `هذا المتصفح لا يحتفظ بنسخة محلية من «${names.join('، ')}»، فلا تظهر هنا دون اتصال بالخادم؛ تظهر فور عودة الاتصال.`;
}
