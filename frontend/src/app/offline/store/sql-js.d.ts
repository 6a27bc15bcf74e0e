declare module 'sql.js' {
  export interface Statement {
    bind(values: unknown[] | Record<string, unknown>): boolean;
    step(): boolean;
    reset(): void;
    getAsObject(): Record<string, unknown>;
    free(): void;
  }
  export interface Database {
    prepare(sql: string): Statement;
    run(sql: string, params?: unknown[] | Record<string, unknown>): Database;
    getRowsModified(): number;
    exec(sql: string): { columns: string[]; values: unknown[][] }[];
    export(): Uint8Array;
    close(): void;
  }
  export interface SqlJsStatic {
    Database: new (data?: Uint8Array) => Database;
  }
  export default function initSqlJs(config?: { locateFile?: (file: string) => string; wasmBinary?: ArrayBuffer | Uint8Array }): Promise<SqlJsStatic>;
}

/** The same library built for the page. */
declare module 'sql.js/dist/sql-wasm-browser.js' {
  export { default } from 'sql.js';
}
