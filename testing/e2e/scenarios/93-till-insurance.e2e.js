'use strict';

const assert = require('node:assert/strict');
const { managerTill } = require('../harness/till');
const { scan } = require('../harness/scanner');
const { waitUntil } = require('../harness/wait');

// A pharmacy sale on medical insurance: the patient pays a share now, the
// company's share goes on its account, up to the policy's cap.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const noIds = (lines) => lines.map(({ id: _id, ...rest }) => rest);

module.exports = [
  {
    name: 'till insurance: 100.00 at 20 % co-pay capped at 60: the patient pays 40.00 by card, 60.00 on the company',
    async run(s) {
      await s.shop.patchSettings({ enable_pharmacy: true, enable_insurance: true });
      const page = await managerTill(s);
      await scan(page, '6251001');
      const qty = t(page, 'posCartQty-0');
      await qty.fill('8');
      await t(page, 'till-total').filter({ hasText: /^100\.00$/ }).waitFor();

      await t(page, 'pay-insurance').click();
      const dialog = t(page, 'insurance-dialog');
      await dialog.getByText('حصة المريض تُقبض الآن، وحصة الشركة ذمّة على حسابها').waitFor();
      // Only the active companies with an active policy.
      assert.deepEqual(await t(page, 'insurance-company').locator('option').allTextContents(), ['شركة التأمين الوطنية', 'ميدكير']);
      await t(page, 'insurance-patient-amount').filter({ hasText: /^40\.00$/ }).waitFor();
      assert.equal(await t(page, 'insurance-company-amount').textContent(), '60.00');
      await t(page, 'insurance-cap').filter({ hasText: 'بلغت حصة الشركة سقف التغطية (60.00) — الباقي على المريض.' }).waitFor();

      await t(page, 'insurance-confirm').click();
      await t(page, 'insurance-error').filter({ hasText: 'رقم بطاقة التأمين إلزامي.' }).waitFor();
      // A company without its account cannot take the sale.
      await t(page, 'insurance-company').selectOption({ label: 'ميدكير' });
      await t(page, 'insurance-card').fill('C-778');
      await t(page, 'insurance-error').filter({ hasText: 'لا حساب ذمم لهذه الشركة — افتحها من شاشة التأمين واحفظها مرة.' }).waitFor();
      await t(page, 'insurance-company').selectOption({ label: 'شركة التأمين الوطنية' });
      await t(page, 'insurance-patient').fill('سامي');
      await t(page, 'insurance-pays-card').click();
      await s.screenshot(page, 'insurance sale');
      await t(page, 'insurance-confirm').click();
      await dialog.waitFor({ state: 'detached' });

      await waitUntil('the sale sent', async () => (await s.shop.requests('/api/sales/', 'POST')).length === 1);
      const [post] = await s.shop.requests('/api/sales/', 'POST');
      assert.equal(post.body.client, 50);
      assert.equal(post.body.payment_type, 'mixed');
      assert.equal(post.body.purchaser, 'سامي');
      assert.deepEqual(noIds(post.body.payments), [{ method: 'card', amount: '40.00', fund: 3 }, { method: 'credit', amount: '60.00', fund: null }]);
      assert.deepEqual(post.body.insurance_claim, { policy_id: 11, card_number: 'C-778', patient_share: '40.00', patient_name: 'سامي' });
      // The walk-in cart stays a walk-in: the company's account is not left as the till's client.
      await t(page, 'client-strip').waitFor({ state: 'detached' });
    },
  },
];
