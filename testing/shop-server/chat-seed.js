'use strict';

// The demo shop's conversation: two channels, a direct conversation, a
// pending approval, a support thread and a company room, in Arabic.

const MINUTE = 60_000;

function seedChat(now) {
  const at = (minutesAgo) => new Date(now - minutesAgo * MINUTE).toISOString();
  const rooms = [
    { id: 1, kind: 'general', name: 'عام', description: 'قناة المحل لكل الموظفين', slug: 'general', is_archived: false },
    { id: 2, kind: 'department', name: 'المستودع_والتوريد', description: 'تنسيق الاستلام والجرد', slug: 'stock', is_archived: false },
    { id: 3, kind: 'direct', name: '', description: '', slug: '', is_archived: false, member_ids: ['1', '2'] },
  ].map((r) => ({ member_ids: null, entity_type: null, entity_id: null, pinned_message_id: null, muted: new Set(), read: new Map(), ...r }));
  const messages = [
    { room_id: 1, sender_id: 1, body: 'صباح الخير يا فريق، جرد الرفوف بعد الظهر إن شاء الله.', created_at: at(180) },
    { room_id: 1, sender_id: 2, body: 'تمام، سأجهّز قائمة الأصناف الناقصة.', created_at: at(170) },
    { room_id: 2, sender_id: 5, body: 'وصلت شحنة الأرز، بانتظار فاتورة المورد.', created_at: at(90) },
    { room_id: 3, sender_id: 1, body: 'ليلى، راجعي درج الكاشير قبل الإغلاق من فضلك.', created_at: at(60) },
  ];
  const approvals = [
    { id: 1, room_id: 1, status: 'pending', action_type: 'exceptional_discount', requested_by_id: 2, requested_by_name: 'ليلى الكاشير',
      required_permission: null, amount: '15.00', reason: 'زبون دائم اشترى كمية كبيرة', title: 'خصم استثنائي', entity_type: null, entity_id: null,
      decided_by_name: '', decision_note: '', created_at: at(30) },
  ];
  return {
    rooms,
    messages,
    approvals,
    approvalMessages: [{ room_id: 1, sender_id: 2, kind: 'approval_request', approval_id: 1, body: 'زبون دائم اشترى كمية كبيرة', created_at: at(30) }],
    companyRooms: [{ id: 1, name: 'محادثة الفروع', read: new Map() }],
    companyMessages: [
      { room_id: 1, sender_type: 'company_admin', sender_user_id: null, sender_name: 'إدارة الشركة', sender_branch_name: '', body: 'تذكير: اجتماع مدراء الفروع يوم الخميس.', created_at: at(240) },
    ],
    threads: [{ id: 1, subject: 'استفسار عن طباعة الفواتير', status: 'waiting_tenant', category: 'technical', priority: 'normal', created_by: 1, read: new Map() }],
    supportMessages: [
      { thread_id: 1, sender_type: 'tenant_user', sender_name: 'سامر الإداري', body: 'الطابعة الحرارية تطبع الفاتورة بعرض خاطئ.', created_at: at(300) },
      { thread_id: 1, sender_type: 'support', sender_name: 'فريق الدعم', body: 'جرّب اختيار عرض 80 مم من إعدادات الطباعة وأخبرنا بالنتيجة.', created_at: at(280) },
    ],
  };
}

module.exports = { seedChat };
