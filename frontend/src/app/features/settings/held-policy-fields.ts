import { HELD_BOUNDS, HELD_EVENTS, HeldPolicy, HeldPolicyKey, HeldPreset } from '../../core/settings/held-policy';

/** How the held-invoice panel shows one field of the policy. */
export type HeldField =
  | { key: HeldPolicyKey; label: string; kind: 'choice'; options: [string, string][] }
  | { key: HeldPolicyKey; label: string; kind: 'switch' }
  | { key: keyof typeof HELD_BOUNDS; label: string; kind: 'number'; unit: string }
  | { key: keyof typeof HELD_EVENTS; label: string; kind: 'events'; options: [string, string][] }
  | { key: 'handoff_default_role'; label: string; kind: 'role' };

const VISIBILITY: [string, string][] = [['all', 'كل من يعلّق الفواتير'], ['owner_and_managers', 'صاحبها والمدراء'], ['owner', 'صاحبها وحده']];
const STALE_ACTIONS: [string, string][] = [['flag', 'تُعلَّم متروكة'], ['archive', 'تُؤرشف'], ['delete', 'تُحذف']];

export const HELD_PRESET_CARDS: { id: HeldPreset; label: string; hint: string }[] = [
  { id: 'today', label: 'مطابق لما قبل الإعدادات', hint: 'الكل يرى المعلّقة ويعدّلها، والتعارض يبقى داخل الفاتورة.' },
  { id: 'small_shop', label: 'محلٌّ صغير', hint: 'الأحدث يغلب، والمعلّقة تُترك بعد يوم.' },
  { id: 'multi_cashier', label: 'عدّة كاشيرات', hint: 'محرّرٌ واحد في كل لحظة، ودمجٌ تلقائي، وتذكيرٌ عند إغلاق الوردية.' },
  { id: 'prepare_and_collect', label: 'بائعٌ يجهّز ومحاسبٌ يقبض', hint: 'البائع يجهّز ويسلّم، ومن له الصلاحية يعتمد ويقبض.' },
];

export const HELD_SECTIONS: { title: string; fields: HeldField[] }[] = [
  { title: 'من يرى الفاتورة', fields: [
    { key: 'held_visibility', label: 'ظهور المعلّقة', kind: 'choice', options: VISIBILITY },
    { key: 'draft_visibility', label: 'ظهور المؤقتة', kind: 'choice', options: VISIBILITY },
    { key: 'auto_hold_private', label: 'التعليق التلقائي خاصٌّ بصاحبه', kind: 'switch' },
    { key: 'handoff_enabled', label: 'التسليم لزميل', kind: 'switch' },
    { key: 'handoff_default_role', label: 'يُقترح أوّلاً عند التسليم', kind: 'role' },
  ] },
  { title: 'التحرير المشترك', fields: [
    { key: 'edit_mode', label: 'طريقة التحرير', kind: 'choice', options: [['free', 'مفتوح للجميع معاً'], ['single_editor', 'محرّرٌ واحد في كل لحظة'], ['owner_only', 'صاحبها وحده']] },
    { key: 'edit_lease_seconds', label: 'مدّة إمساك التحرير', kind: 'number', unit: 'ثانية' },
    { key: 'takeover_policy', label: 'استلامها ممّن يحرّرها', kind: 'choice',
      options: [['anyone', 'أيّ بائع'], ['permission', 'بصلاحية'], ['ask_holder', 'بطلبٍ يوافق عليه'], ['never', 'لا استلام']] },
    { key: 'takeover_ask_seconds', label: 'انتظار الردّ على الطلب', kind: 'number', unit: 'ثانية' },
  ] },
  { title: 'حين يعدّلها اثنان معاً', fields: [
    { key: 'conflict_policy', label: 'حسم التعارض', kind: 'choice',
      options: [['keep_both_inside', 'النسختان داخلها'], ['auto_merge', 'دمجٌ تلقائي'], ['last_wins', 'الأحدث يغلب'], ['linked_copy', 'نسخةٌ مربوطة بأصلها']] },
    { key: 'conflict_resolver', label: 'من يحسم التعارض', kind: 'choice',
      options: [['anyone', 'أيّ بائع'], ['owner', 'صاحب الفاتورة (والمدير)'], ['managers', 'من له صلاحية حسم التعارض']] },
  ] },
  { title: 'التعليق التلقائي', fields: [
    { key: 'auto_hold_on_leave', label: 'عند الخروج من الفاتورة', kind: 'choice', options: [['hold', 'تُعلَّق صامتاً'], ['ask', 'يُسأل: علّقها / احذفها / ابقَ'], ['off', 'لا تُعلَّق']] },
    { key: 'auto_hold_on_switch', label: 'عند فتح فاتورةٍ أخرى', kind: 'switch' },
    { key: 'auto_hold_on_background', label: 'عند ذهاب التطبيق للخلفية', kind: 'switch' },
    { key: 'auto_hold_min_lines', label: 'أقلّ عددٍ من الأصناف يستحقّ التعليق', kind: 'number', unit: 'صنف' },
  ] },
  { title: 'الاعتماد وما رآه الزبون', fields: [
    { key: 'approve_who', label: 'من يعتمد', kind: 'choice', options: [['anyone', 'كل من يبيع'], ['permission', 'من له صلاحية الاعتماد'], ['owner_or_permission', 'صاحبها أو من له الصلاحية']] },
    { key: 'approve_while_editing', label: 'الاعتماد وزميلٌ يعدّلها الآن', kind: 'choice', options: [['block', 'يُمنع'], ['warn', 'يُنبَّه ويختار'], ['allow', 'يُسمح']] },
    { key: 'approve_with_conflict', label: 'الاعتماد وفيها تعارضٌ لم يُحسم', kind: 'choice', options: [['block', 'يُمنع حتى يُحسم'], ['warn', 'يُنبَّه ويختار']] },
    { key: 'proforma_freezes', label: 'بعد الطباعة المبدئية أو الإرسال للزبون', kind: 'choice',
      options: [['none', 'تُسجَّل في تاريخها فقط'], ['warn_on_edit', 'تعديلها ينبّه'], ['lock', 'تُقفل']] },
  ] },
  { title: 'حجز الكميات', fields: [
    { key: 'draft_reserve', label: 'المؤقتة', kind: 'choice', options: [['none', 'لا تحجز'], ['warn', 'تنبيهٌ ويختار البائع'], ['block', 'منعٌ إلا بصلاحية']] },
    { key: 'held_reserve', label: 'المعلّقة', kind: 'choice', options: [['none', 'لا تحجز'], ['warn', 'تنبيهٌ ويختار البائع']] },
  ] },
  { title: 'العمر ونهاية اليوم', fields: [
    { key: 'held_stale_hours', label: 'المعلّقة متروكةٌ بعد', kind: 'number', unit: 'ساعة' },
    { key: 'held_stale_action', label: 'المعلّقة المتروكة', kind: 'choice', options: STALE_ACTIONS },
    { key: 'draft_stale_days', label: 'المؤقتة متروكةٌ بعد', kind: 'number', unit: 'يوماً' },
    { key: 'draft_stale_action', label: 'المؤقتة المتروكة', kind: 'choice', options: STALE_ACTIONS },
    { key: 'shift_close_held', label: 'إغلاق الوردية وفي يد البائع فواتير', kind: 'choice',
      options: [['ignore', 'لا شيء'], ['remind', 'تذكيرٌ بعددها'], ['require', 'لا تُغلق حتى يحسمها']] },
    { key: 'delete_who', label: 'من يحذف', kind: 'choice',
      options: [['anyone', 'كل من يعلّق الفواتير'], ['owner', 'صاحبها (ومن له الصلاحية)'], ['permission', 'من له صلاحية الحذف']] },
  ] },
  { title: 'التاريخ والإشعارات', fields: [
    { key: 'history_visibility', label: 'من يرى تاريخ الفاتورة', kind: 'choice', options: [['all', 'كل من يراها'], ['owner_and_managers', 'صاحبها والمدراء'], ['managers', 'المدراء وحدهم']] },
    { key: 'history_retention_days', label: 'مدّة حفظ التاريخ بعد إغلاقها', kind: 'number', unit: 'يوماً' },
    { key: 'history_retention_mode', label: 'معالجة التعديلات الوسيطة بعد انتهاء المدّة', kind: 'choice', options: [
      ['compact', 'ضغط اللقطات والاحتفاظ بملخّصات التعديلات (موصى به)'], ['prune', 'حذف التعديلات الوسيطة وإبقاء الأولى والمعتمدة فقط'],
      ['keep_all', 'الاحتفاظ بجميع النسخ ولقطاتها كاملةً']] },
    { key: 'notify_owner_on', label: 'إشعار صاحب الفاتورة حين', kind: 'events',
      options: [['opened', 'يفتحها غيره'], ['edited', 'يعدّلها غيره'], ['taken_over', 'يستلمها غيره'], ['approved', 'تُعتمد'], ['deleted', 'تُحذف']] },
    { key: 'notify_managers_on', label: 'إشعار المدير حين', kind: 'events',
      options: [['conflict', 'يقع تعارض'], ['double_approval', 'اعتمادٌ مزدوج'], ['stale', 'تصير متروكة'], ['deleted', 'تُحذف']] },
  ] },
];

/** Whether a field shows under the policy being edited (and whether the shop runs shifts). */
export function heldFieldShown(key: HeldPolicyKey, p: HeldPolicy, shiftsOn: boolean): boolean {
  switch (key) {
    case 'handoff_default_role': return p.handoff_enabled;
    case 'edit_lease_seconds':
    case 'takeover_policy': return p.edit_mode !== 'free';
    case 'takeover_ask_seconds': return p.edit_mode !== 'free' && p.takeover_policy === 'ask_holder';
    case 'held_stale_action': return p.held_stale_hours > 0;
    case 'draft_stale_action': return p.draft_stale_days > 0;
    case 'shift_close_held': return shiftsOn;
    default: return true;
  }
}
