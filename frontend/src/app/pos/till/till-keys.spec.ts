import { describe, expect, it } from 'vitest';
import { TillKey, comboOf, matchTillKey } from './till-keys';

const key = (code: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey', boolean>> = {}, k = '') =>
  ({ code, key: k, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

describe('till keys', () => {
  it.each([
    [key('F10'), 'F10'], [key('KeyD', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+KeyD'], [key('KeyD', { metaKey: true }), 'Ctrl+KeyD'],
    [key('F12', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+F12'], [key('ArrowDown', { altKey: true }), 'Alt+ArrowDown'],
    [key('', {}, 'q'), 'KeyQ'], [key('', { shiftKey: true }, '?'), 'Shift+Slash'], [key('', {}, 'Esc'), 'Escape'],
    [key('ShiftLeft', { shiftKey: true }), null], [key('', {}, 'Dead'), null],
  ])('%j reads %s', (e, combo) => expect(comboOf(e)).toBe(combo));

  const free = { dialogOpen: false, inTextField: false, fieldEmpty: true };
  const typing = { dialogOpen: false, inTextField: true, fieldEmpty: false };
  it.each<[string, string, typeof free, string | null]>([
    ['a payment key', 'F10', free, 'pay.cash'],
    ['a payment key while typing', 'F9', typing, 'pay.card'],
    ['a payment key over a dialog', 'F10', { ...free, dialogOpen: true }, null],
    ['Delete in an empty field', 'Delete', { ...typing, fieldEmpty: true }, 'cart.remove_line'],
    ['Delete while typing', 'Delete', typing, null],
    ['Ctrl+D while typing', 'Ctrl+KeyD', typing, 'invoice.discount'],
    ['the mute key while typing', 'Ctrl+KeyM', typing, 'tools.mute'],
    ['the hold key while typing', 'F3', typing, 'invoice.hold'],
    ['the held list over a dialog', 'F8', { ...free, dialogOpen: true }, null],
    ['an unbound key', 'F5', free, null],
  ])('%s', (_, combo, facts, action) => expect(matchTillKey(combo, facts)).toBe(action));

  it('never takes a printing key from a field, and lets an "always" key work over a dialog', () => {
    const keys: TillKey[] = [{ action: 'x.letter', combos: ['KeyQ'], when: 'no-modal' }, { action: 'tools.help', combos: ['F1'], when: 'always' }];
    expect(matchTillKey('KeyQ', typing, keys)).toBeNull();
    expect(matchTillKey('KeyQ', free, keys)).toBe('x.letter');
    expect(matchTillKey('F1', { ...free, dialogOpen: true }, keys)).toBe('tools.help');
  });
});
