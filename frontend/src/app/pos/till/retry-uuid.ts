import { uuidV4 } from '../../offline/queue/uuid';

/**
 * The `client_uuid` of a write the cashier may retry: the same request (by
 * its key) keeps its uuid until it succeeds, so the server records it once;
 * a changed request gets a new one.
 */
export class RetryUuid {
  private key: string | null = null;
  private uuid = '';

  constructor(private readonly make: () => string = uuidV4) {}

  for(key: string): string {
    if (key !== this.key) {
      this.key = key;
      this.uuid = this.make();
    }
    return this.uuid;
  }

  /** After a success: the next request is a new one. */
  done(): void {
    this.key = null;
  }
}
