/** Attendance statuses and their labels. */
export const STATUS_LABELS: Record<string, string> = {
  present: 'حاضر',
  late: 'متأخر',
  absent: 'غائب',
  leave: 'إجازة',
  sick_leave: 'إجازة مرضية',
  annual_leave: 'إجازة سنوية',
  unpaid_leave: 'إجازة بدون راتب',
  holiday: 'عطلة رسمية',
  off_day: 'يوم راحة',
  not_recorded: 'لم يُسجّل',
};

export const statusLabel = (status: unknown): string => STATUS_LABELS[String(status)] ?? String(status ?? '');
