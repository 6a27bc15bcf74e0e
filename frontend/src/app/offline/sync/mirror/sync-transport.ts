type Doc = Record<string, unknown>;

export const NO_REAL_TOKEN_TEXT = 'لا يوجد توكن JWT حقيقي لمزامنة المرآة.';
export const UNEXPECTED_PAGE_TEXT = 'استجاب خادم المزامنة بصفحة غير متوقعة';
export const SYNC_TIMEOUT_MS = 45_000;

/** A failed sync request: its HTTP status (0 for the network) and the answer's body. */
export class SyncHttpError extends Error {
  constructor(message: string, readonly status: number, readonly body?: unknown) {
    super(message);
  }
}

export interface TransportDeps {
  /** One HTTP request answering the parsed body; rejects with {status, error?}. */
  request(method: 'GET' | 'POST', url: string, body: unknown, headers: Record<string, string>): Promise<unknown>;
  apiBase(): string;
  token(): string | null;
  refreshToken?(): Promise<string | null>;
  deviceId?(): string | undefined;
  /** In a browser the page's service worker is told to stay out of the way. */
  web: boolean;
}

export interface PageRequest {
  cursors: Record<string, [string, string]>;
  page_size: number;
  labels?: readonly string[];
}

type Endpoint = 'bootstrap' | 'pull' | 'anchors' | 'rows';
const isDoc = (v: unknown): v is Doc => !!v && typeof v === 'object' && !Array.isArray(v);
const realToken = (t: string | null) => (t && !t.startsWith('offline-token-') ? t : null);

/**
 * The mirror's HTTP side: "v2/mobile-sync" by POST first, falling back per
 * endpoint to GET on a 405 and to the older "mobile-sync" base on a 404, for
 * the rest of the page's life.
 */
export class SyncTransport {
  private readonly v2: Record<'pages' | 'anchors' | 'rows', boolean> = { pages: true, anchors: true, rows: true };
  private readonly post: Record<Endpoint, boolean> = { bootstrap: true, pull: true, anchors: true, rows: true };

  constructor(private readonly deps: TransportDeps) {}

  bootstrap(page: PageRequest): Promise<Doc> {
    return this.pages('bootstrap', page);
  }

  pull(page: PageRequest): Promise<Doc> {
    return this.pages('pull', page);
  }

  anchors(model: string, ids: readonly string[]): Promise<Doc> {
    return this.call('anchors', { model, ids }, { model, ids: ids.join(',') });
  }

  rows(model: string, ids: readonly string[]): Promise<Doc> {
    return this.call('rows', { model, ids }, { model, ids: ids.join(',') });
  }

  private pages(endpoint: 'bootstrap' | 'pull', page: PageRequest): Promise<Doc> {
    const device = this.deps.deviceId?.();
    const body: Doc = { cursors: page.cursors, page_size: page.page_size };
    if (page.labels?.length) body['labels'] = page.labels;
    if (device) body['device_id'] = device;
    const query: Record<string, string> = { cursors: JSON.stringify(page.cursors), page_size: String(page.page_size) };
    if (page.labels?.length) query['labels'] = page.labels.join(',');
    return this.call(endpoint, body, query, endpoint === 'bootstrap' && !device);
  }

  private base(v2: boolean): string {
    return this.deps.apiBase().replace(/\/+$/, '') + (v2 ? '/v2/mobile-sync' : '/mobile-sync');
  }

  private async call(endpoint: Endpoint, body: Doc, query: Record<string, string>, getOnly = false): Promise<Doc> {
    const group = endpoint === 'bootstrap' || endpoint === 'pull' ? 'pages' : endpoint;
    for (;;) {
      const v2 = this.v2[group];
      const post = this.post[endpoint] && !getOnly;
      const url = `${this.base(v2)}/${endpoint}/`;
      try {
        return post ? await this.send('POST', url, body) : await this.send('GET', `${url}?${new URLSearchParams(query)}`, undefined);
      } catch (error) {
        const status = error instanceof SyncHttpError ? error.status : -1;
        if (status === 405 && post) this.post[endpoint] = false;
        else if (status === 404 && v2) this.v2[group] = false;
        else throw error;
      }
    }
  }

  private async send(method: 'GET' | 'POST', url: string, body: unknown): Promise<Doc> {
    let token = realToken(this.deps.token());
    if (!token) throw new SyncHttpError(NO_REAL_TOKEN_TEXT, 401);
    for (let attempt = 0; ; attempt++) {
      const headers: Record<string, string> = { Authorization: `Bearer ${token}` };
      if (this.deps.web) headers['ngsw-bypass'] = 'true';
      try {
        const answer = await this.deps.request(method, url, body, headers);
        if (!isDoc(answer)) throw new SyncHttpError(UNEXPECTED_PAGE_TEXT, 200, answer);
        return answer;
      } catch (error) {
        const e = error instanceof SyncHttpError ? error : toSyncError(error);
        if (e.status !== 401 || attempt > 0 || !this.deps.refreshToken) throw e;
        token = realToken(await this.deps.refreshToken().catch(() => null));
        if (!token) throw e;
      }
    }
  }
}

export function toSyncError(error: unknown): SyncHttpError {
  if (error instanceof SyncHttpError) return error;
  const e = (error ?? {}) as { status?: unknown; error?: unknown; message?: unknown };
  const status = typeof e.status === 'number' ? e.status : 0;
  const body = e.error;
  const detail = isDoc(body) && typeof body['detail'] === 'string' ? body['detail'] : null;
  const text = detail ?? (typeof e.message === 'string' && e.message ? e.message : `تعذّرت مزامنة المرآة (رمز ${status})`);
  return new SyncHttpError(text, status, body);
}
