import { describe, expect, it } from 'vitest';
import { memoryStore } from '../storage/web-storage';
import { SUPPORT_COMPANY, actorFromToken, consumeCompanyAccess } from './company-access';

function token(payload: unknown): string {
  const b64 = btoa(String.fromCharCode(...new TextEncoder().encode(JSON.stringify(payload))))
    .replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  return `eyJhbGciOiJIUzI1NiJ9.${b64}.signature-part`;
}

describe('company access', () => {
  it('takes the token from the fragment, queues the old refresh token for its shop and names the actor', () => {
    const store = memoryStore({ refresh_token: 'r-old', current_user: '{"id":1}', access_token: 'a-old' });
    const t = token({ acting_company_admin: { id: 9, username: 'co', company: 'شركة الأمل' } });
    const rest = consumeCompanyAccess(`#company-access=${t}&tab=x`, store, 'https://shop.example.com');
    expect(rest).toBe('#tab=x');
    expect(store.get('access_token')).toBe(t);
    expect(store.get('refresh_token')).toBeNull();
    expect(store.get('current_user')).toBeNull();
    expect(store.get('refresh_revoke_pending')).toBe('r-old');
    expect(store.get('refresh_revoke_origin')).toBe('https://shop.example.com');
    expect(JSON.parse(store.get('company_acting')!)).toEqual({ id: 9, username: 'co', company: 'شركة الأمل' });
  });

  it('names the platform support for a superadmin token, decoding Arabic text', () => {
    expect(actorFromToken(token({ acting_superadmin: { username: 'دعم' } }))).toEqual({ username: 'دعم', company: SUPPORT_COMPANY });
    expect(actorFromToken('not-a-token')).toBeNull();
  });

  it.each(['', '#', '#tab=x', '#company-access=short', '#company-access='])('leaves %j alone', (hash) => {
    const store = memoryStore({ access_token: 'a' });
    expect(consumeCompanyAccess(hash, store, 'https://s')).toBeNull();
    expect(store.get('access_token')).toBe('a');
  });

  it('queues the cookie for revocation in cookie mode', () => {
    const store = memoryStore({ refresh_cookie: '1' });
    consumeCompanyAccess(`#company-access=${'x'.repeat(30)}`, store, 'https://s');
    expect(store.get('refresh_revoke_pending')).toBe('cookie');
    expect(store.get('refresh_cookie')).toBeNull();
    expect(store.get('company_acting')).toBeNull();
  });
});
