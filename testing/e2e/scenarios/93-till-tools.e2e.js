'use strict';

const assert = require('node:assert/strict');
const { managerTill, openTill } = require('../harness/till');
const { scan } = require('../harness/scanner');
const { waitUntil } = require('../harness/wait');

// The till's tools menu: the calculator's result as a line and a discount,
// the last sales, a drawer movement, a damage and credit for an employee;
// a cashier without a tool's permission is told why.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, text) => page.locator('[data-testid="notice"]', { hasText: text }).last().waitFor();
const posts = (s, path) => s.shop.requests(path, 'POST');

async function tool(page, id) {
  await t(page, 'till-tools').click();
  await t(page, `tool-${id}`).click();
}

module.exports = [
  {
    name: 'till tools: calculator line and discount, last sales, a drawer movement, a damage and an employee on credit',
    async run(s) {
      const page = await managerTill(s);
      await t(page, 'till-tools').click();
      await t(page, 'till-tools-menu').locator('[role="menuitem"]').last().waitFor();
      assert.deepEqual(await t(page, 'till-tools-menu').locator('[role="menuitem"]').allTextContents(),
        ['آخر عمليات البيع', 'طباعة آخر فاتورة', 'إلغاء آخر فاتورة', 'مرتجع', 'مرتجع بلا فاتورة', 'حركة الدرج', 'مصروف سريع', 'فتح وردية', 'إغلاق الوردية ومطابقة النقدية', 'تقرير الوردية', 'ترتيب الحسابات والمحافظ', 'تسجيل تالف', 'ميزان الأصناف', 'الآلة الحاسبة', 'لوحة الأرقام العائمة', 'بيع آجل لموظف', 'تبديل الكاشير', 'الرجوع للرئيسية']);
      await s.screenshot(page, 'tools menu');
      await page.keyboard.press('Escape');

      // 12 × 3 = 36 from the keyboard, then into the cart as a line.
      await tool(page, 'calculator');
      await t(page, 'calculator-dialog').waitFor();
      await page.keyboard.type('12*3');
      await page.keyboard.press('Enter');
      await t(page, 'calculator-display').filter({ hasText: /^36$/ }).waitFor();
      await s.screenshot(page, 'calculator');
      await t(page, 'calculator-add-line').click();
      await notice(page, 'تمت إضافة صنف متفرقات بقيمة 36.00 للسلة');
      await page.locator('[data-testid="cart-lines"]').getByText('متفرقات سريعة (حاسبة)').waitFor();
      // 50 as a discount is cut to the subtotal.
      await tool(page, 'calculator');
      await page.keyboard.type('50');
      await t(page, 'calculator-discount').click();
      await notice(page, 'تم تطبيق خصم بقيمة 36.00');
      await t(page, 'till-discount').filter({ hasText: /^36\.00$/ }).waitFor();
      await t(page, 'till-clear-cart').click();
      await t(page, 'confirm-accept').click();

      // A sale, then the last sales list shows it on top.
      await scan(page, '6251002');
      await t(page, 'till-total').filter({ hasText: /^6\.00$/ }).waitFor();
      await t(page, 'pay-cash').click();
      await t(page, 'cash-confirm').click();
      await waitUntil('the sale sent', async () => (await posts(s, '/api/sales/')).length === 1);
      await tool(page, 'last-sales');
      const row = t(page, 'last-sale-row').first();
      await row.filter({ hasText: /INV-\d{4}-\d{5}/ }).waitFor();
      assert.match(await row.textContent(), /زبون نقدي.*نقدي/);
      await s.screenshot(page, 'last sales');
      await page.keyboard.press('Escape');
      await t(page, 'last-sales-dialog').waitFor({ state: 'detached' });

      // 50.00 taken out of the drawer of the open shift.
      await tool(page, 'drawer-movement');
      await t(page, 'cash-movement-dialog').getByText('سحب نقد من الدرج').waitFor();
      await t(page, 'movement-amount').fill('50');
      await t(page, 'movement-submit').click();
      await notice(page, 'تم تسجيل حركة الدرج (50.00) بنجاح');
      const [movement] = await posts(s, '/api/shifts/*/cash-movements/');
      assert.deepEqual({ ...movement.body, client_uuid: undefined }, { movement_type: 'drop', amount: '50.00', note: '', client_uuid: undefined });

      // Two bags of sugar broken on the shelf.
      await tool(page, 'damage');
      await t(page, 'damage-search').fill('سكر');
      await t(page, 'damage-product').filter({ hasText: 'سكر أبيض' }).first().click();
      await t(page, 'damage-quantity').fill('2');
      // The shift's showroom is the start; the branch's is chosen instead.
      await t(page, 'damage-warehouse').locator('option', { hasText: 'معرض الفرع' }).waitFor({ state: 'attached' });
      await t(page, 'damage-warehouse').selectOption({ label: 'معرض الفرع' });
      await s.screenshot(page, 'damage');
      await t(page, 'damage-submit').click();
      await notice(page, 'تم تسجيل التالف وخصمه من المخزون بنجاح');
      await waitUntil('the damage sent', async () => (await posts(s, '/api/inventory/movements/')).length === 1);
      const [damage] = await posts(s, '/api/inventory/movements/');
      assert.equal(damage.body.product, 2);
      assert.equal(damage.body.movement_type, 'damage');
      assert.equal(damage.body.quantity_delta, '-2');
      assert.equal(damage.body.note, 'تسجيل تالف من نقطة البيع');
      assert.equal(damage.body.warehouse, 2);

      // An employee without an account gets one, and it is the sale's client.
      await tool(page, 'employee-credit');
      await t(page, 'employee-row').filter({ hasText: 'خالد العامل' }).click();
      await notice(page, 'فُتح حساب خالد العامل كزبون');
      await t(page, 'client-strip-name').filter({ hasText: 'خالد العامل' }).waitFor();

      // His salary is 2600.00 with 600.00 of advances: credit of 2400.00 asks first, "رجوع" sends nothing.
      await scan(page, '6251002');
      await t(page, 'till-total').filter({ hasText: /^6\.00$/ }).waitFor();
      // The staff strip: what his salary still holds after this sale.
      await t(page, 'client-staff-strip').filter({ hasText: 'راتبه 2600.00' }).filter({ hasText: 'عليه 600.00' }).waitFor();
      await t(page, 'client-staff-remaining').filter({ hasText: /^يبقى من راتبه بعد الفاتورة: 1994\.00$/ }).waitFor();
      await page.locator('#posCartQty-0').fill('400');
      await page.locator('#posCartQty-0').press('Tab');
      await t(page, 'till-total').filter({ hasText: /^2400\.00$/ }).waitFor();
      await page.locator('[data-testid="client-staff-strip"].is-exceeded [data-testid="client-staff-remaining"]', { hasText: '⚠ يبقى من راتبه بعد الفاتورة: -400.00' }).waitFor();
      await s.screenshot(page, 'staff strip exceeded');
      await t(page, 'pay-credit').click();
      const question = t(page, 'confirm-dialog').filter({ hasText: 'يتجاوز راتب الموظف' });
      await question.getByText('آجل هذه الفاتورة يتجاوز ما بقي من راتب خالد العامل بـ 400.00 (راتبه 2600.00، وعليه قبلها 600.00).').waitFor();
      await s.screenshot(page, 'credit past the salary');
      await question.getByRole('button', { name: 'رجوع' }).click();
      await question.waitFor({ state: 'detached' });
      assert.equal((await posts(s, '/api/sales/')).length, 1);
      await t(page, 'pay-credit').click();
      await question.getByRole('button', { name: 'احفظها على حسابه' }).click();
      await waitUntil('the credit sale sent', async () => (await posts(s, '/api/sales/')).length === 2);
      const credit = (await posts(s, '/api/sales/'))[1].body;
      assert.deepEqual([credit.payment_type, credit.amount, credit.payments.map((p) => p.method)], ['credit', '2400.00', ['credit']]);

      // Switching the cashier points at the seller at the foot of the cart, the signed-in manager first.
      await tool(page, 'switch-cashier');
      await notice(page, 'انقر على اسم البائع في أسفل السلة للتبديل');
      await page.waitForFunction(() => document.activeElement?.id === 'posSellerSelect');
      assert.equal(await page.locator('#posSellerSelect option').first().textContent(), 'سامر الإداري');

      // Back to the back office: the manager's dashboard.
      await tool(page, 'back-home');
      await page.waitForURL(/\/dashboard$/);
    },
  },
  {
    name: 'till tools: a cashier without the calculator, the scale, the cashier switch or the back office is refused, and employee credit is not offered',
    async run(s) {
      const page = await openTill(s, 'cashier');
      await t(page, 'till-tools').click();
      assert.equal(await t(page, 'tool-employee-credit').count(), 0);
      await t(page, 'tool-calculator').click();
      await notice(page, 'ليس لديك صلاحية استخدام الآلة الحاسبة');
      assert.equal(await t(page, 'calculator-dialog').count(), 0);
      await tool(page, 'scale');
      await notice(page, 'ليس لديك صلاحية استخدام ميزان الأصناف');
      await tool(page, 'switch-cashier');
      await notice(page, 'ليس لديك صلاحية تبديل الكاشير');
      await tool(page, 'back-home');
      await notice(page, 'حسابك مخصص لنقاط البيع فقط');
      assert.equal(new URL(page.url()).pathname, '/');
    },
  },
];
