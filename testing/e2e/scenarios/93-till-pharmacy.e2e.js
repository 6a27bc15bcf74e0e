'use strict';

const assert = require('node:assert/strict');
const { managerTill } = require('../harness/till');
const { scan } = require('../harness/scanner');
const { waitUntil } = require('../harness/wait');
const { pinClocks } = require('../harness/clock');

// The pharmacy at the till: a medicine's substitutes, the dispensing record
// of a controlled medicine and the prescription question before a sale, each
// asked once for the same lines and again when they change; the flags kept
// on the device; the sale's record reaches the register.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();

async function payCash(page) {
  await t(page, 'pay-cash').click();
  await t(page, 'cash-confirm').click();
}

module.exports = [
  {
    name: 'till pharmacy: substitutes by ingredient, a controlled medicine recorded once per set of lines, the prescription asked, the sale carries the record',
    timeoutMs: 120_000,
    async run(s) {
      // 22:15 UTC on 31 December (00:15 on 1 January in Hebron): the prescription of the shop's today is not in the future.
      const page = await s.newPage();
      await pinClocks(s, '2026-12-31T22:15:00Z', page);
      await s.shop.control('POST', 'seed-pharmacy');
      await s.shop.patchSettings({ enable_pharmacy: true, enable_controlled_drugs_log: true, enable_rx_prompt: true });
      await managerTill(s, { page });
      await waitUntil('the flags kept on the device', async () => (await page.evaluate(() => localStorage.getItem('pos.pharmacy.flags'))) !== null);
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('pos.pharmacy.flags'))).controlled, ['3003', '3005']);

      // Substitutes of the paracetamol: the same strength first though out of stock.
      await t(page, 'catalog-search').fill('باراسيتامول 500');
      const card = t(page, 'product-card').filter({ hasText: 'باراسيتامول 500 ملغ' });
      await card.locator('[data-testid="substitutes-button"]').click();
      await t(page, 'substitute-row').nth(1).waitFor();
      assert.deepEqual(await t(page, 'substitute-name').allTextContents(), ['بنادول 500 ملغ', 'باراسيتامول شراب 120 ملغ']);
      assert.deepEqual(await t(page, 'substitute-stock').allTextContents(), ['0', '20']);
      await s.screenshot(page, 'substitutes');
      await t(page, 'substitute-row').filter({ hasText: 'باراسيتامول شراب' }).locator('[data-testid="substitute-choose"]').click();
      await notice(page, 'تمت إضافة البديل: باراسيتامول شراب 120 ملغ');

      // A controlled medicine and one on prescription.
      await scan(page, '6253001000035');
      await scan(page, '6253001000028');
      await t(page, 'posCartQty-2').waitFor();
      await payCash(page);
      const dialog = t(page, 'controlled-dialog');
      await dialog.waitFor();
      assert.deepEqual(await t(page, 'controlled-lines').locator('li').allTextContents(), ['ترامادول 50 ملغ']);
      await t(page, 'cd-patient_name').fill('  يوسف خليل الشريف  ');
      await t(page, 'cd-confirm').click();
      await t(page, 'dialog-error').filter({ hasText: 'حقول إلزامية ناقصة: رقم الهوية، اسم الطبيب، رقم الوصفة' }).waitFor();
      await t(page, 'cd-patient_national_id').fill('401223344');
      await t(page, 'cd-doctor_name').fill('د. رنا عيسى');
      await t(page, 'cd-prescription_number').fill('RX-9001');
      await t(page, 'cd-prescription_date').fill('2099-01-01');
      await t(page, 'cd-confirm').click();
      await t(page, 'dialog-error').filter({ hasText: 'تاريخ الوصفة لا يكون في المستقبل.' }).waitFor();
      const today = '2027-01-01';
      await t(page, 'cd-prescription_date').fill(today);
      await s.screenshot(page, 'controlled medicine');
      await t(page, 'cd-confirm').click();
      await dialog.waitFor({ state: 'detached' });

      // The prescription question names only the medicine the register does not cover; "no" stops the sale.
      await t(page, 'confirm-dialog').filter({ hasText: 'هل اطّلعت على وصفة طبية سارية لـ: أموكسيسيلين 250 ملغ شراب؟' }).waitFor();
      await t(page, 'confirm-cancel').click();
      assert.equal((await s.shop.requests('/api/sales/', 'POST')).length, 0);

      // Paying again asks only the prescription: the controlled lines did not change.
      await payCash(page);
      await t(page, 'confirm-dialog').filter({ hasText: 'دواء يلزمه وصفة طبية' }).waitFor();
      assert.equal(await t(page, 'controlled-dialog').count(), 0);
      await t(page, 'confirm-accept').click();
      await waitUntil('the sale sent', async () => (await s.shop.requests('/api/sales/', 'POST')).length === 1);
      const [sale] = await s.shop.requests('/api/sales/', 'POST');
      assert.deepEqual(Object.keys(sale.body.controlled_drugs), ['3003']);
      assert.deepEqual(sale.body.controlled_drugs['3003'], {
        patient_name: 'يوسف خليل الشريف', patient_national_id: '401223344', patient_phone: '', doctor_name: 'د. رنا عيسى', doctor_license: '',
        prescription_number: 'RX-9001', prescription_date: today, notes: '',
      });

      // The back office's register shows the till's dispensing beside the entries made there.
      const office = await s.newPage();
      await office.setViewportSize({ width: 1366, height: 900 });
      await office.goto(s.url('/pharmacy/controlled-log'));
      const entry = t(office, 'controlled-table').locator('tbody tr', { hasText: 'RX-9001' });
      await entry.waitFor();
      assert.deepEqual((await entry.locator('td').allTextContents()).map((c) => c.trim()),
        ['ترامادول 50 ملغ', 'يوسف خليل الشريف', '401223344', 'د. رنا عيسى', 'RX-9001', today, '1']);
      await s.screenshot(office, 'register after the sale');
      await office.close();

      // The next cart asks anew; two of the controlled medicine is a new set of lines too.
      await scan(page, '6253001000035');
      await t(page, 'posCartQty-0').fill('2');
      await payCash(page);
      await t(page, 'controlled-dialog').waitFor();
      await page.keyboard.press('Escape');
      await t(page, 'controlled-dialog').waitFor({ state: 'detached' });
      assert.equal((await s.shop.requests('/api/sales/', 'POST')).length, 1);

      // Offline the substitutes come from the device's catalogue, in the same order.
      await s.shop.setOffline('api');
      await t(page, 'catalog-search').fill('باراسيتامول 500');
      await card.locator('[data-testid="substitutes-button"]').click();
      await t(page, 'substitutes-local').waitFor();
      assert.deepEqual(await t(page, 'substitute-name').allTextContents(), ['بنادول 500 ملغ', 'باراسيتامول شراب 120 ملغ']);
    },
  },
];
