import { describe, expect, it } from 'vitest';
import { orderShareCard } from './online-order-rules';
import { packageBody, packageProblem } from './package-rules';

describe('a package before it is saved', () => {
  it.each<[string, string, string | null]>([
    ['  ', '10', 'الرجاء إدخال اسم الباقة'],
    ['عائلية', '', 'الرجاء تحديد سعر إجمالي للباقة أكبر من صفر'],
    ['عائلية', '0.00', 'الرجاء تحديد سعر إجمالي للباقة أكبر من صفر'],
    ['عائلية', '-5', 'الرجاء تحديد سعر إجمالي للباقة أكبر من صفر'],
    ['عائلية', 'عشرة', 'الرجاء تحديد سعر إجمالي للباقة أكبر من صفر'],
    ['عائلية', '٤٥,٥', null],
    ['عائلية', '0.001', null],
  ])('name %j, price %j', (name, package_price, problem) => {
    expect(packageProblem({ name, package_price })).toBe(problem);
  });

  it('sends trimmed texts, western digits and whole default quantities of at least one', () => {
    const body = packageBody({
      name: ' باقة رمضان ', code: ' R1 ', category_tag: 'عروض', target_audience: '', package_price: '٤٥,٥', description: '', is_active: false,
      items: [{ product: 7, product_name: 'تمر', default_quantity: 2.7, is_required: true }, { product: 8, product_name: 'لبن', default_quantity: 0, is_required: false }],
    });
    expect(body).toMatchObject({ name: 'باقة رمضان', code: 'R1', package_price: '45.5', is_active: false });
    expect((body['items'] as { default_quantity: number }[]).map((i) => i.default_quantity)).toEqual([2, 1]);
  });
});

describe('the chat card of an order', () => {
  it.each([
    [{ id: 4, order_code: 'ON-0004', customer_name: 'هالة', total_amount: '40.50' }, { title: 'طلب ON-0004', subtitle: 'هالة — 40.50', reference: 'ON-0004' }],
    [{ id: 9, order_code: '', customer_name: '', total_amount: '12.00' }, { title: '#9', subtitle: '12.00' }],
  ])('%j', (order, card) => {
    expect(orderShareCard(order)).toEqual({ entityType: 'online_order', entityId: String(order.id), ...card });
  });
});
