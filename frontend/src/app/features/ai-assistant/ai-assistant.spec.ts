import { describe, expect, it } from 'vitest';
import { AssistantTool, mcpConfig, toolGroups } from './assistant-rules';

const tool = (name: string, p: Partial<AssistantTool> = {}): AssistantTool => ({ name, tier: 'user', unlocked: true, is_write: false, ...p });

describe('assistant connections', () => {
  const tools = [tool('a', { category: 'sales', category_label: 'المبيعات' }), tool('b', { category: 'sales', is_write: true }), tool('c', { tier: 'admin', unlocked: false })];

  it('groups by the answer\'s categories, dropping one the filter empties', () => {
    const cats = [{ key: 'sales', label: 'المبيعات' }, { key: 'audit', label: 'التدقيق' }];
    expect(toolGroups(tools, cats, 'all').map((g) => [g.label, g.tools.length])).toEqual([['المبيعات', 2]]);
    expect(toolGroups(tools, cats, 'write').map((g) => g.tools.map((t) => t.name))).toEqual([['b']]);
  });

  it('without categories: by the tool\'s category ("أدوات أخرى" when missing), else by tier', () => {
    expect(toolGroups(tools, [], 'all').map((g) => g.label)).toEqual(['المبيعات', 'أدوات أخرى']);
    expect(toolGroups([tool('x'), tool('y', { tier: 'admin', unlocked: false })], [], 'unlocked').map((g) => g.label)).toEqual(['أدوات العمل اليومية (المستخدم النهائي)']);
  });

  it('the configuration names the server address', () => {
    expect(JSON.parse(mcpConfig('https://x/mcp'))).toEqual({ mcpServers: { kesta: { url: 'https://x/mcp' } } });
  });
});
