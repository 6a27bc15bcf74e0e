import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { isDesktop } from '../../core/platform/desktop-mode';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { SHOP_HOST_KEY, shopKeyFor } from '../../core/session/shop-host';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { aliasOf } from '../../offline/effects/aliases';
import { uuidV4 } from '../../offline/queue/uuid';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { MirrorSyncService } from '../../offline/sync/mirror/mirror-sync.service';
import { ProductService } from '../../domain/products/product.service';
import { InventoryService, Page } from '../../domain/inventory/inventory.service';
import { StocktakeOpLog, webLock } from './stocktake-op-log';
import { sheetFromDevice } from './stocktake-sheet';
import { StocktakeOp } from '../../domain/inventory/stocktake-ops';

type Row = Record<string, unknown>;

export const SESSION_NOT_CACHED = 'جلسة الجرد غير متاحة أوفلاين — افتحها مع اتصال أولاً لتخزينها محلياً.';
const SESSION_NOT_SENT = 'جلسة الجرد لم تُرسل إلى الخادم بعد.';
export const COMMIT_REFUSED = 'اعتماد الجرد بصلاحية مدير المحل وحده.';

export interface SheetLine {
  product: string | number;
  product_name: string;
  barcode: string;
  unit: string;
  unit_ladder: { unit_name: string; factor: number }[];
  current_quantity: string | null;
  counted_quantity: string | null;
  note: string;
  category?: number | string | null;
  recount_requested?: boolean;
  recount_note?: string;
  contributions: { user: unknown; user_name: string; location: string; quantity: string; mine: boolean }[];
  /** A variant group's own row, counted by the group's total. */
  is_group?: boolean;
  /** The group a variant belongs to. */
  group?: string | number | null;
}

/** Who is counting now, where and on what. */
export interface Presence {
  user: unknown;
  user_name: string;
  location: string;
  product_name: string;
}

/** One count of the session's feed. */
export interface Activity {
  id: number;
  user_name: string;
  op: string;
  product_name: string;
  value: string | null;
  location: string;
  at: string;
}

export interface Pulse {
  session: Row;
  cursor: number;
  progress: Row;
  lines: SheetLine[];
  presence?: Presence[];
  activity?: Activity[];
}

export interface CountImport {
  applied: boolean;
  matched: number;
  unknown: number;
  cursor: number;
  rows: { line: number; code: string; quantity: string; status: 'matched' | 'unknown' | 'bad_quantity'; product_name?: string; base_quantity?: string }[];
  lines: SheetLine[];
}

export interface Sheet {
  session: Row;
  cursor: number;
  lines: SheetLine[];
}

/** Stocktake sessions: the list, a new session, the sheet (kept on the device), counting ops through the device's op log, the pulse, commit. */
@Injectable({ providedIn: 'root' })
export class StocktakeService {
  private readonly inventory = inject(InventoryService);
  private readonly writes = inject(OfflineWriteService);
  private readonly reach = inject(ReachabilityService);
  private readonly store = inject(LOCAL_STORE);
  private readonly products = inject(ProductService);
  private readonly mirror = inject(MirrorSyncService);
  private readonly auth = inject(AuthService);
  private readonly db = inject(LOCAL_DATABASE);

  /** A per-shop key with the session id last: `<base>::<host>::<id>` on the desktop, `<base>::<id>` in a browser. */
  key(base: string, id: string | number): string {
    return isDesktop() ? `${base}::${shopKeyFor(this.store.get(SHOP_HOST_KEY))}::${id}` : `${base}::${id}`;
  }

  opLog(id: string | number): StocktakeOpLog {
    return new StocktakeOpLog({ store: this.store, key: this.key('kesto_stocktake_ops', id), lock: webLock, newWriter: () => uuidV4() });
  }

  async list(): Promise<{ rows: Row[]; offline: boolean }> {
    const listKey = this.listKey();
    const read = await this.inventory.read(async () => {
      const page = await this.inventory.get<Page>('stocktakes/');
      this.store.set(listKey, JSON.stringify(page.results));
      return page.results;
    }, async () => readJson<Row[]>(this.store, listKey, []));
    return { rows: read.value, offline: read.offline };
  }

  /** Opens a session (job "stocktake", the server first when connected); a 409 answers the open session on that warehouse. */
  async create(body: { warehouse: string; mode: 'full' | 'partial'; name: string; note: string; blind: boolean }): Promise<Row> {
    const id = `offline-${uuidV4()}`;
    return firstValueFrom(this.writes.executeCreate({ url: this.inventory.url('stocktakes/'), payload: { ...body, id }, jobType: 'stocktake', localEntityId: id, entityId: id, preferOnlineWhenConnected: true }));
  }

  private listKey(): string {
    return isDesktop() ? `kesto_stocktakes::${shopKeyFor(this.store.get(SHOP_HOST_KEY))}` : 'kesto_stocktakes';
  }

  /**
   * The sheet: the server's (kept on the device); offline, or for a session
   * made on this device and not sent yet, the kept one, else one drawn from
   * the device's products and stock.
   */
  async sheet(id: string | number): Promise<{ sheet: Sheet; offline: boolean }> {
    const key = this.key('kesto_stocktake_sheet', id);
    const local = async () => readJson<Sheet | null>(this.store, key, null) ?? (await this.deviceSheet(id));
    const server = await this.serverId(id);
    if (server === null) return { sheet: await local(), offline: true };
    const read = await this.inventory.read(async () => {
      const sheet = await this.inventory.get<Sheet>(`stocktakes/${server}/sheet/`, { groups: 1 });
      this.store.set(key, JSON.stringify(sheet));
      return sheet;
    }, local);
    return { sheet: read.value, offline: read.offline };
  }

  /** A session never opened here: from the kept list, or the pending job that makes it; its sheet from the device's products and the mirror's stock. */
  private async deviceSheet(id: string | number): Promise<Sheet> {
    const session = await this.knownSession(id);
    const products = session ? ((await this.products.getProductsFromLocal('').catch(() => [])) as Row[]) : [];
    if (!session || !products.length) throw new Error(SESSION_NOT_CACHED);
    const stocks = (await this.mirror.openForReading().catch(() => false)) ? await this.mirror.readTable('product_stocks').catch(() => [] as Row[]) : [];
    const seeSystem = session['can_view_system'] !== undefined ? session['can_view_system'] === true : !session['blind'] || this.auth.can('inventory.stocktake_commit');
    return sheetFromDevice(session, products, stocks, seeSystem);
  }

  private async knownSession(id: string | number): Promise<Row | null> {
    const listed = readJson<Row[]>(this.store, this.listKey(), []).find((s) => String(s['id']) === String(id));
    if (listed) return listed;
    const job = (await this.inventory.jobs()).find((j) => j.type === 'stocktake' && String(j.payload?.['id'] ?? '') === String(id));
    return job ? { ...job.payload, status: 'draft', is_offline: true } : null;
  }

  /** Keeps a sheet the panel has merged lines into, for the next offline opening. */
  keepSheet(id: string | number, sheet: Sheet): void {
    this.store.set(this.key('kesto_stocktake_sheet', id), JSON.stringify(sheet));
  }

  /** Records an op in the device's log (each one numbered), then sends what is pending when online. */
  async count(id: string | number, op: Omit<StocktakeOp, 'seq' | 'status'>): Promise<{ sent: number; lines: SheetLine[]; cleared: (string | number)[] }> {
    await this.opLog(id).append({ ...op, client_uuid: uuidV4() });
    return this.flush(id);
  }

  /** Sends the pending ops in sequence order with the writer id; the server's lines come back and the sent ops leave the log. */
  async flush(id: string | number): Promise<{ sent: number; lines: SheetLine[]; cleared: (string | number)[] }> {
    const log = this.opLog(id);
    const pending = log.pending();
    const server = pending.length && this.reach.isOnline() ? await this.serverId(id) : null;
    if (!pending.length || server === null) return { sent: 0, lines: [], cleared: [] };
    const { writer } = log.read();
    const reply = await this.inventory.post<{ applied: number; last_seq: number; lines: SheetLine[]; cleared: (string | number)[] }>(`stocktakes/${server}/ops/`, {
      writer, ops: pending.map(({ status: _s, ...o }) => o),
    });
    await log.synced(Math.max(reply.last_seq ?? 0, ...pending.map((o) => o.seq ?? 0)));
    return { sent: pending.length, lines: reply.lines ?? [], cleared: reply.cleared ?? [] };
  }

  /** The server's id of a session: a session made on this device has one once its job went up, null until then. */
  private async serverId(id: string | number): Promise<string | null> {
    return String(id).startsWith('offline-') ? aliasOf(this.db, String(id)).catch(() => null) : String(id);
  }

  /** A session's path at the server, under its server id. */
  private async at(id: string | number, rest: string): Promise<string> {
    const server = await this.serverId(id);
    if (server === null) throw new Error(SESSION_NOT_SENT);
    return `stocktakes/${server}/${rest}`;
  }

  async pulse(id: string | number, since: number, product: string | number | null, location: string): Promise<Pulse> {
    return this.inventory.post(await this.at(id, 'pulse/'), { since, product, location, device: 'web' }, true);
  }

  /** A count file matched against the sheet; with `apply` each matched line sets my count at the location. */
  async importCounts(id: string | number, file: Blob, name: string, apply: boolean, location: string): Promise<CountImport> {
    const form = new FormData();
    form.append('file', file, name);
    form.append('apply', apply ? '1' : '0');
    form.append('location', location);
    return this.inventory.post(await this.at(id, 'import/'), form, true);
  }

  async teamCandidates(id: string | number): Promise<{ id: number | string; name: string }[]> {
    return this.inventory.get(await this.at(id, 'team-candidates/'));
  }

  /** Gives a member categories and products to count (both empty: the assignment goes); answers the session. */
  async assign(id: string | number, user: number | string, categories: (number | string)[], products: (number | string)[]): Promise<Row> {
    return this.inventory.post(await this.at(id, 'assignments/'), { user, categories, products });
  }

  /** Asks for a line to be counted again, or withdraws the request (online only). */
  async recount(id: string | number, product: string | number, note: string, cancel = false): Promise<{ cursor: number; line: SheetLine }> {
    return this.inventory.post(await this.at(id, 'recount/'), cancel ? { product, cancel: true } : { product, note });
  }

  async scan(id: string | number, code: string): Promise<{ line: SheetLine; unit: { unit_name: string; factor: number } }> {
    return this.inventory.post(await this.at(id, 'scan/'), { code }, true);
  }

  async preview(id: string | number): Promise<{ differences: Row[]; zeroed: Row[] }> {
    return this.inventory.get(await this.at(id, 'preview/'));
  }

  async commit(id: string | number): Promise<Row> {
    return this.inventory.post(await this.at(id, 'commit/'), {});
  }

  async cancel(id: string | number): Promise<Row> {
    return this.inventory.post(await this.at(id, 'cancel/'), {});
  }
}
