import { describe, expect, it } from 'vitest';
import { safeFileName } from '../download/save-file';
import { FormState } from './form-state';
import { isSaveKey } from './save-key';

describe('form state', () => {
  it('marks the changed fields, is clean again when a change is undone, and lets the form go once saved', () => {
    const form = new FormState({ name: 'الصندوق', order: 0, tags: ['a'] });
    expect(form.dirty()).toBe(false);
    form.set('name', 'الخزنة');
    form.set('tags', ['a', 'b']);
    expect([...form.changed()].sort()).toEqual(['name', 'tags']);
    expect(form.isDirty('order')).toBe(false);
    expect(form.safeToLeave()).toBe(false);
    form.patch({ name: 'الصندوق', tags: ['a'] });
    expect(form.dirty()).toBe(false);
    form.set('order', 3);
    form.markSaved();
    expect(form.dirty()).toBe(false);
    expect(form.safeToLeave()).toBe(true);
    form.reset({ name: 'بنك', order: 1, tags: [] });
    form.set('order', 2);
    expect(form.safeToLeave()).toBe(false);
  });
});

describe('save key and file names', () => {
  it.each<[string, Partial<KeyboardEvent>, boolean]>([
    ['Ctrl+S', { ctrlKey: true, code: 'KeyS', key: 's' }, true],
    ['⌘S', { metaKey: true, code: 'KeyS', key: 's' }, true],
    ['Ctrl+S on an Arabic layout', { ctrlKey: true, code: 'KeyS', key: 'س' }, true],
    ['Ctrl+Shift+S', { ctrlKey: true, shiftKey: true, code: 'KeyS', key: 'S' }, false],
    ['S alone', { code: 'KeyS', key: 's' }, false],
    ['Ctrl+D', { ctrlKey: true, code: 'KeyD', key: 'd' }, false],
  ])('%s', (_, e, saves) => {
    expect(isSaveKey({ ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, code: '', key: '', ...e })).toBe(saves);
  });

  it.each([
    ['كشف_حساب_الصندوق.pdf', 'كشف_حساب_الصندوق.pdf'],
    ['../../etc/passwd', '_._etc_passwd'],
    ['a/b\\c:d.xlsx', 'a_b_c_d.xlsx'],
    ['  ..  ', 'ملف'],
  ])('%s is saved as %s', (name, safe) => {
    expect(safeFileName(name)).toBe(safe);
  });
});
