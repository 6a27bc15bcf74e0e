import { Reservation } from './draft';

const quantityText = (q: number): string => String(Math.round(q * 1000) / 1000);

/** "من «<name>» <reserved> محجوزة في <drafts> — يبقى لغيرها <left>". */
export function reservationMessage(name: string, r: Reservation, left: number): string {
  const list = r.drafts.map((d) => `${d.kind === 'draft' ? 'المؤقتة' : 'المعلّقة'} ${d.number ?? ''}${d.client_name ? ` (${d.client_name})` : ''}`).join('، ');
  return `من «${name}» ${quantityText(r.quantity)} محجوزة في ${list} — يبقى لغيرها ${quantityText(Math.max(left, 0))}`;
}
