import { StatementExportData } from '../parties/statement-export-dialog';

/** What the export dialog needs for a client's statement: its path, the file's name and the scope shown. */
export function clientStatementExport(id: string | number, name: string, scope: 'reset' | 'lifetime'): StatementExportData {
  return {
    path: `clients/${encodeURIComponent(String(id))}/statement/`, fileBase: `كشف_حساب_${(name || 'عميل').replace(/\s+/g, '_')}`,
    resetAllowed: true, period: scope === 'reset' ? 'reset' : 'all',
  };
}
