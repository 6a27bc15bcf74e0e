/** The MCP address shown when the server gives none. */
export const DEFAULT_MCP_URL = 'https://mcp.kesto.app/mcp';

export interface AssistantTool { name: string; label?: string; tier: 'user' | 'admin'; category?: string; category_label?: string; unlocked: boolean; is_write: boolean }
export interface ToolCategory { key: string; label: string; total_count?: number; unlocked_count?: number }
export type ToolFilter = 'all' | 'unlocked' | 'write';

export const SCOPE_LABELS: Record<string, string> = { 'mcp:read': 'قراءة واستعلام', 'mcp:write': 'تسجيل بموافقة', 'mcp:admin': 'تقارير وتدقيق' };

/** The configuration an assistant is given. */
export function mcpConfig(url: string): string {
  return JSON.stringify({ mcpServers: { kesta: { url } } }, null, 2);
}

export interface ToolGroup { key: string; label: string; tools: AssistantTool[] }

/**
 * The tools shown under a filter, grouped by the answer's categories when it
 * has them, else by each tool's category, else by tier; a group the filter
 * empties is left out.
 */
export function toolGroups(tools: readonly AssistantTool[], categories: readonly ToolCategory[], filter: ToolFilter): ToolGroup[] {
  const kept = tools.filter((t) => filter === 'all' || (filter === 'unlocked' ? t.unlocked : t.is_write));
  let groups: ToolGroup[];
  if (categories.length) {
    groups = categories.map((c) => ({ key: c.key, label: c.label, tools: kept.filter((t) => t.category === c.key) }));
  } else if (tools.some((t) => t.category)) {
    const keys = [...new Set(kept.map((t) => t.category ?? ''))];
    groups = keys.map((k) => ({ key: k, label: kept.find((t) => (t.category ?? '') === k)?.category_label || (k ? k : 'أدوات أخرى'), tools: kept.filter((t) => (t.category ?? '') === k) }))
      .map((g) => ({ ...g, label: g.key ? g.label : 'أدوات أخرى' }));
  } else {
    groups = [
      { key: 'user', label: 'أدوات العمل اليومية (المستخدم النهائي)', tools: kept.filter((t) => t.tier === 'user') },
      { key: 'admin', label: 'أدوات الإدارة والرقابة والتقارير', tools: kept.filter((t) => t.tier === 'admin') },
    ];
  }
  return groups.filter((g) => g.tools.length);
}
