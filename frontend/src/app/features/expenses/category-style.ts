export const DEFAULT_ICON = 'coins';
export const DEFAULT_COLOUR = '#64748b';

export const ICONS = ['coins', 'money-bill-transfer', 'building', 'store', 'bolt', 'users', 'user-tie', 'truck', 'truck-fast', 'box', 'cart-shopping', 'gears',
  'eraser', 'chart-line', 'utensils', 'phone', 'network-wired', 'credit-card', 'building-columns', 'shield', 'file-invoice-dollar', 'receipt', 'book', 'gift'] as const;

export const PALETTE = ['#0d9488', '#2563eb', '#4f46e5', '#9333ea', '#db2777', '#dc2626', '#ea580c', '#d97706', '#ca8a04', '#16a34a', '#0891b2', '#64748b'] as const;

const NAMED: Readonly<Record<string, string>> = {
  gray: '#64748b', grey: '#64748b', slate: '#64748b', red: '#dc2626', orange: '#ea580c', amber: '#d97706', yellow: '#ca8a04', lime: '#65a30d',
  green: '#16a34a', emerald: '#059669', teal: '#0d9488', cyan: '#0891b2', blue: '#2563eb', indigo: '#4f46e5', violet: '#7c3aed', purple: '#9333ea',
  pink: '#db2777', rose: '#e11d48',
};

/** Emoji by kind to the icon that stands for them. */
const EMOJI: readonly [string, string][] = [
  ['💰💵💴💶💷🪙💲', 'coins'], ['💸', 'money-bill'], ['💳', 'credit-card'], ['🏦', 'building-columns'], ['🏢🏬🏭🏠🏡', 'building'], ['🏪', 'store'],
  ['⚡🔌🔥💧🚰💡', 'bolt'], ['👥👪', 'users'], ['👤🧑👨👩', 'user'], ['👔🧑‍💼', 'user-tie'], ['🚚🚛⛽', 'truck'], ['🚀', 'truck-fast'], ['🛵🏍', 'motorcycle'],
  ['📦', 'box'], ['🛒', 'cart-shopping'], ['🧹🧽🧼', 'eraser'], ['🔧🔨🛠⚙', 'gears'], ['📢📣📈📊', 'chart-line'], ['🍔🍕☕🍽🥤🍱', 'utensils'],
  ['📋', 'clipboard-check'], ['📄📃📑', 'file-lines'], ['🧾', 'receipt'], ['✏🖊📝', 'pen'], ['📱📞☎', 'phone'], ['🌐', 'network-wired'], ['💻🖥', 'display'],
  ['📚📖🎓', 'book'], ['🎁', 'gift'], ['🔒🔐', 'lock'], ['🛡', 'shield'],
];

/** An icon name as stored: lower-case letters, digits and "-"; an emoji mapped by its kind (an unknown one is coins); empty is coins. */
export function iconOf(value: unknown): string {
  const text = String(value ?? '').trim();
  if (!text) return DEFAULT_ICON;
  if (/^[a-z0-9-]+$/.test(text)) return text;
  const first = [...text.replace(/\uFE0F/g, '')][0] ?? '';
  return EMOJI.find(([chars]) => chars.includes(first))?.[1] ?? DEFAULT_ICON;
}

/** A colour as stored: "#" and six hex digits (three are doubled), or a colour name; else the default grey. */
export function colourOf(value: unknown): string {
  const text = String(value ?? '').trim().toLowerCase();
  if (/^#[0-9a-f]{6}$/.test(text)) return text;
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/.exec(text);
  if (short) return `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}`;
  return NAMED[text] ?? DEFAULT_COLOUR;
}
