import { DocDefinition } from '../pdf-engine';
import { amountOf, DocRecord, DocumentContext, isTrue, list, money, MUTED, quantity, text } from './document-context';
import { centred, dashedRule, labelValue, solidRule, thermalDocument, thermalTotals } from './thermal-page';

function tableLabel(order: DocRecord): string {
  return text(order, 'table_label', 'table_name') || 'سفري';
}

/** The kitchen ticket of one station and round. */
export function kitchenTicket(ctx: DocumentContext, ticket: DocRecord): DocDefinition {
  const items = list(ticket, 'items');
  return thermalDocument(ctx, {
    title: text(ticket, 'station_name') || 'المطبخ',
    storeBlock: false,
    footerNote: false,
    fontSize: 10,
    body: [
      centred(text(ticket, 'station_name') || 'المطبخ', { bold: true, fontSize: 12 }),
      centred(tableLabel(ticket), { bold: true, fontSize: 20 }),
      centred([`جولة ${text(ticket, 'round_number', 'round') || '1'}`, text(ticket, 'order_code')].filter(Boolean).join(' · ')),
      text(ticket, 'waiter_name') ? centred(text(ticket, 'waiter_name')) : null,
      solidRule(ctx),
      ...items.flatMap((item) => [
        {
          columns: [
            { width: '*', text: text(item, 'product_name', 'name'), fontSize: 13, bold: true, alignment: 'right' },
            { width: 36, text: quantity(item['quantity']), fontSize: 16, bold: true, alignment: 'center' },
          ],
          columnGap: 4,
        },
        ...(Array.isArray(item['modifiers']) ? (item['modifiers'] as unknown[]).map((m) => ({ text: '+ ' + (typeof m === 'string' ? m : text(m as DocRecord, 'name')), alignment: 'right', margin: [0, 0, 40, 0] })) : []),
        text(item, 'note', 'notes') ? { text: 'ملاحظة: ' + text(item, 'note', 'notes'), alignment: 'right', color: MUTED, margin: [0, 0, 40, 0] } : null,
      ]).filter(Boolean),
      dashedRule(ctx),
      centred('*** بون تحضير ***', { bold: true }),
    ],
  });
}

/** The pre-bill of a table. */
export function preBill(ctx: DocumentContext, order: DocRecord): DocDefinition {
  const items = list(order, 'items').filter((i) => !isTrue(i['is_void']) && !isTrue(i['void']) && i['status'] !== 'void');
  const subtotal = order['subtotal'] !== undefined ? amountOf(order['subtotal']) : items.reduce((s, i) => s + amountOf(i['total_price'] ?? amountOf(i['price']) * amountOf(i['quantity'])), 0);
  const percent = amountOf(order['service_percent']);
  const service = amountOf(order['service_amount']);
  const discount = amountOf(order['discount']);
  const due = order['amount'] !== undefined ? amountOf(order['amount']) : subtotal + service - discount;
  return thermalDocument(ctx, {
    title: [tableLabel(order), text(order, 'order_code')].filter(Boolean).join(' · '),
    footerNote: false,
    body: [
      solidRule(ctx),
      centred([tableLabel(order), text(order, 'order_code')].filter(Boolean).join(' · '), { bold: true, fontSize: 12 }),
      text(order, 'waiter_name') ? labelValue('القرسون: ', text(order, 'waiter_name')) : null,
      text(order, 'guests') ? labelValue('الضيوف: ', text(order, 'guests')) : null,
      dashedRule(ctx),
      ...items.map((i) => labelValue(`${text(i, 'product_name', 'name')} × ${quantity(i['quantity'])}`, money(ctx, i['total_price'] ?? amountOf(i['price']) * amountOf(i['quantity'])))),
      dashedRule(ctx),
      ...thermalTotals([
        { label: 'المجموع', value: money(ctx, subtotal) },
        ...(service ? [{ label: `الخدمة (${percent}%)`, value: money(ctx, service) }] : []),
        ...(discount ? [{ label: 'الخصم', value: money(ctx, discount) }] : []),
        { label: 'المطلوب', value: money(ctx, due), final: true },
      ]),
      centred('هذه ليست فاتورة نهائية — يرجى الدفع لدى الكاشير', { fontSize: 7.5, margin: [0, 6, 0, 0] }),
      text(order, 'footer') ? centred(text(order, 'footer'), { fontSize: 8, margin: [0, 4, 0, 0] }) : null,
    ].filter(Boolean),
  });
}
