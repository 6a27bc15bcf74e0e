import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { readAllPages } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService } from '../../core/session/auth.service';
import { silent } from '../../core/session/request-options';
import { ManagedUser, RoleRecord } from './permission-types';

/** The users and roles the server keeps; every change to a user drops the cached list of active users. */
@Injectable({ providedIn: 'root' })
export class UsersService {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);

  private url(path: string): string {
    return apiUrl(API_PREFIX, path);
  }

  private send<T>(method: 'POST' | 'PUT' | 'PATCH' | 'DELETE', path: string, body?: unknown): Promise<T> {
    // Not silent: a refusal also gets the general notice with its status title.
    return firstValueFrom(this.http.request<T>(method, this.url(path), { body }));
  }

  users(): Promise<ManagedUser[]> {
    return readAllPages<ManagedUser>(this.http, this.url('auth/users/'));
  }

  user(id: string | number): Promise<ManagedUser> {
    return firstValueFrom(this.http.get<ManagedUser>(this.url(`auth/users/${encodeURIComponent(id)}/`), { context: silent() }));
  }

  async createUser(body: Record<string, unknown>): Promise<ManagedUser> {
    try {
      return await this.send<ManagedUser>('POST', 'auth/users/', body);
    } finally {
      this.auth.invalidateActiveUsers();
    }
  }

  async updateUser(id: string | number, body: Record<string, unknown>): Promise<ManagedUser> {
    try {
      return await this.send<ManagedUser>('PUT', `auth/users/${encodeURIComponent(id)}/`, body);
    } finally {
      this.auth.invalidateActiveUsers();
    }
  }

  async deleteUser(id: string | number): Promise<void> {
    try {
      await this.send('DELETE', `auth/users/${encodeURIComponent(id)}/`);
    } finally {
      this.auth.invalidateActiveUsers();
    }
  }

  roles(): Promise<RoleRecord[]> {
    return readAllPages<RoleRecord>(this.http, this.url('auth/roles/'));
  }

  createRole(body: { name: string; description: string; permissions: string[]; base_kind: string }): Promise<RoleRecord> {
    return this.send('POST', 'auth/roles/', body);
  }

  /** The base kind of a system role is not sent: the server keeps it. */
  updateRole(role: RoleRecord, body: { name: string; description: string; permissions: string[]; base_kind: string }): Promise<RoleRecord> {
    const { base_kind, ...rest } = body;
    return this.send('PATCH', `auth/roles/${encodeURIComponent(role.id)}/`, role.is_system ? rest : { ...rest, base_kind });
  }

  deleteRole(id: string | number): Promise<void> {
    return this.send('DELETE', `auth/roles/${encodeURIComponent(id)}/`);
  }

  copyRole(id: string | number, name?: string): Promise<RoleRecord> {
    return this.send('POST', `auth/roles/${encodeURIComponent(id)}/clone/`, name ? { name } : {});
  }

  holders(id: string | number): Promise<ManagedUser[]> {
    return readAllPages<ManagedUser>(this.http, this.url(`auth/roles/${encodeURIComponent(id)}/users/`));
  }
}
