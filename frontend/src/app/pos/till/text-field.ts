/** The key's target takes text (an input, a text area, a list or editable content): keys typed there are not shortcuts. */
export function isTextField(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT' || target.isContentEditable);
}
