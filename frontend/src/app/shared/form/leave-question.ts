import { ConfirmService } from '../../core/notices/confirm.service';
import { FormHost } from './form-host';

export const LEAVE_TITLE = 'مغادرة النموذج';
export const LEAVE_MESSAGE = 'لم تُحفظ التعديلات بعد. أتغادر دون حفظ؟';

/** The forms' question before unsaved changes are left. */
export function askToLeave(confirm: ConfirmService): Promise<boolean> {
  return confirm.ask({ title: LEAVE_TITLE, message: LEAVE_MESSAGE, confirmLabel: 'مغادرة', cancelLabel: 'البقاء' })
    .then((a) => a.choice === 'confirm');
}

/** A screen's `canLeave` for its form state: at once when nothing would be lost, else the question. */
export function leaveWhenSaved(state: { safeToLeave(): boolean }, confirm: ConfirmService): boolean | Promise<boolean> {
  return state.safeToLeave() ? true : askToLeave(confirm);
}

/** A form's own close or cancel button: asks when something would be lost, then ends the page or drawer without a result. */
export async function closeForm(state: { safeToLeave(): boolean; markSaved(): void }, confirm: ConfirmService, host: FormHost, pageBack: string): Promise<void> {
  if (!(await leaveWhenSaved(state, confirm))) return;
  state.markSaved();
  host.done(false, pageBack);
}
