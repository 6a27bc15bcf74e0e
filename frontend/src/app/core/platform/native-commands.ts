/** The bridge's method names and the native commands they call. */
export const NATIVE_OFFLINE_COMMANDS = {
  dbOpen: 'db_open',
  dbClose: 'db_close',
  dbQuery: 'db_query',
  dbExec: 'db_exec',
  executeBatchTx: 'execute_sqlite_batch_tx',
  dbUpsertBulk: 'db_upsert_bulk',
  dbHealthCheck: 'db_health_check',
  dbWalCheckpoint: 'db_wal_checkpoint',
  dbBackup: 'db_backup',
  blobPut: 'blob_put',
  blobGet: 'blob_get',
  blobListForJob: 'blob_list_for_job',
  blobDelete: 'blob_delete',
  blobDeleteForJob: 'blob_delete_for_job',
  nativePbkdf2Sha256: 'native_pbkdf2_sha256',
  syncBootstrap: 'sync_bootstrap',
  syncPull: 'sync_pull',
  syncPushOutbox: 'sync_push_outbox',
  syncCancel: 'sync_cancel',
  searchProducts: 'search_products',
  searchClients: 'search_clients',
  searchSuppliers: 'search_suppliers',
  searchLookupBarcode: 'search_lookup_barcode',
  searchInvalidate: 'search_invalidate',
  localClientStatement: 'local_client_statement',
  localSupplierStatement: 'local_supplier_statement',
  localFundStatement: 'local_fund_statement',
  localDashboardSummary: 'local_dashboard_summary',
  localOperations: 'local_operations',
  nativeFifoQuoteAndPop: 'native_fifo_quote_and_pop',
  nativeTafqeet: 'native_tafqeet',
  nativeShapeArabicBidi: 'native_shape_arabic_bidi',
  recordNavBreadcrumb: 'record_nav_breadcrumb',
  markSessionState: 'mark_session_state',
  takePendingCrashReports: 'take_pending_crash_reports',
} as const;

/** Events the native half emits to the page. */
export const NATIVE_OFFLINE_EVENTS = {
  syncProgress: 'kesto:sync-progress',
  mirrorChanged: 'kesto:mirror-changed',
  outboxUpdated: 'kesto:outbox-updated',
} as const;

/**
 * The shell's own commands the page uses (beside event listening, which the
 * bridge object offers directly): the program's version and the window's full
 * screen (`set_fullscreen` takes `value`).
 */
export const SHELL_COMMANDS = {
  appVersion: 'plugin:app|version',
  isFullscreen: 'plugin:window|is_fullscreen',
  setFullscreen: 'plugin:window|set_fullscreen',
} as const;
