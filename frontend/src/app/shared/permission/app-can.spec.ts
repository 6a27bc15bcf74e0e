import { ChangeDetectionStrategy, Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it } from 'vitest';
import { AuthService } from '../../core/session/auth.service';
import { can } from '../../core/session/permissions';
import { SessionUser } from '../../core/session/user';
import { AppCan } from './app-can';

const user = signal<SessionUser | null>(null);
const fakeAuth = { currentUser: user.asReadonly(), can: (r: string | readonly string[]) => can(user(), r) };

@Component({
  imports: [AppCan],
  template: `
    <b *appCan="'users.edit'; else refused" data-testid="edit">تعديل</b>
    <ng-template #refused><i data-testid="refused">لا صلاحية</i></ng-template>
    <u *appCan="['roles.manage', 'users.view']" data-testid="any">أدوار</u>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
class Host {}

describe('appCan', () => {
  it('shows the content or the alternative, and follows the user as their permissions change', async () => {
    TestBed.configureTestingModule({ providers: [{ provide: AuthService, useValue: fakeAuth }] });
    const fixture = TestBed.createComponent(Host);
    const shown = async () => {
      fixture.detectChanges();
      await fixture.whenStable();
      const el = fixture.nativeElement as HTMLElement;
      return ['edit', 'refused', 'any'].filter((id) => el.querySelector(`[data-testid="${id}"]`));
    };
    expect(await shown()).toEqual(['refused']);
    user.set({ id: 2, username: 'b', role: 'cashier', permissions_list: ['users.view'] });
    expect(await shown()).toEqual(['refused', 'any']);
    user.set({ id: 2, username: 'b', role: 'cashier', permissions_list: ['users.view', 'users.edit'] });
    expect(await shown()).toEqual(['edit', 'any']);
    user.set({ id: 1, username: 'a', role: 'admin', access_role_system_kind: 'admin', permissions_list: [] });
    expect(await shown()).toEqual(['edit', 'any']);
    user.set(null);
    expect(await shown()).toEqual(['refused']);
  });
});
