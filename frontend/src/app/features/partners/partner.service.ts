import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { readAllPages } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { Partner, PartnerMovement } from './partner-rules';

export interface MovementsPage {
  count: number;
  next: string | null;
  results: PartnerMovement[];
}

/** The shop's partners and their movements; online only, nothing queued. */
@Injectable({ providedIn: 'root' })
export class PartnerService {
  private readonly http = inject(HttpClient);

  private url(path: string): string {
    return apiUrl(API_PREFIX, `partners/${path}`);
  }

  getPartners(): Promise<Partner[]> {
    return readAllPages<Partner>(this.http, this.url(''));
  }

  createPartner(body: Record<string, unknown>): Promise<Partner> {
    return firstValueFrom(this.http.post<Partner>(this.url(''), body));
  }

  updatePartner(id: Partner['id'], body: Record<string, unknown>): Promise<Partner> {
    return firstValueFrom(this.http.put<Partner>(this.url(`${encodeURIComponent(String(id))}/`), body));
  }

  getTransactions(partner: Partner['id'], page: number): Promise<MovementsPage> {
    return firstValueFrom(this.http.get<MovementsPage>(this.url('transactions/'), { params: new HttpParams({ fromObject: { partner: String(partner), page: Math.max(1, page) } }) }));
  }

  createTransaction(body: Record<string, unknown>): Promise<PartnerMovement> {
    return firstValueFrom(this.http.post<PartnerMovement>(this.url('transactions/'), body));
  }

  cancelTransaction(id: PartnerMovement['id']): Promise<PartnerMovement> {
    return firstValueFrom(this.http.post<PartnerMovement>(this.url(`transactions/${encodeURIComponent(String(id))}/cancel/`), {}));
  }
}
