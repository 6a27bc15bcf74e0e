import { Injectable, signal } from '@angular/core';

/** One failed server request, as error reports attach it. */
export interface RequestErrorEntry {
  method: string;
  url: string;
  status: number;
  message: string;
  at: string;
}

const KEPT = 10;
const MESSAGE_MAX = 200;

/** The last failed server requests. */
@Injectable({ providedIn: 'root' })
export class RequestErrorLog {
  private readonly list = signal<RequestErrorEntry[]>([]);
  readonly entries = this.list.asReadonly();

  record(entry: Omit<RequestErrorEntry, 'message' | 'at'> & { message: string; at?: Date }): void {
    const item: RequestErrorEntry = {
      method: entry.method,
      url: entry.url,
      status: entry.status,
      message: entry.message.slice(0, MESSAGE_MAX),
      at: (entry.at ?? new Date()).toISOString(),
    };
    this.list.update((l) => [...l, item].slice(-KEPT));
  }
}
