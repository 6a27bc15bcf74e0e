'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

const HOST_ERROR = 'عنوان الشبكة غير صالح — اكتب عنواناً صحيحاً مثل 192.168.1.100 دون فراغات.';

async function openPrintSettings(s, page) {
  await page.goto(s.url('/settings/print'));
  await page.locator('[data-testid="print-settings"]').waitFor();
}

function stored(page, key) {
  return page.evaluate((k) => localStorage.getItem(k), key);
}

function notice(page, text) {
  return page.locator('[data-testid="notice"]', { hasText: text }).last();
}

module.exports = [
  {
    name: 'settings/print: host and port rules, browser-only notes, colours and the template save',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await openPrintSettings(s, page);
      assert.equal(await page.title(), 'إعدادات الطباعة والتقارير — كستو');
      await page.locator('[data-testid="printers-desktop-only"]', { hasText: 'تظهر طابعات النظام في تطبيق سطح المكتب' }).waitFor();

      const host = page.locator('[data-testid="printer-host"]');
      await host.fill('192.168.1.50');
      assert.equal(await stored(page, 'networkPrinterHost'), '192.168.1.50');
      for (const refused of ['192.168.01.5', 'printer-', 'a'.repeat(64) + '.shop']) {
        await host.fill(refused);
        await page.locator('[data-testid="host-error"]', { hasText: HOST_ERROR }).waitFor();
        assert.equal(await stored(page, 'networkPrinterHost'), '192.168.1.50', `${refused} is not stored`);
      }
      assert.equal(await host.getAttribute('maxlength'), '253');
      await s.screenshot(page, 'host refused');
      await page.locator('[data-testid="test-network"]').click();
      await notice(page, 'عنوان غير صالح').waitFor();

      const port = page.locator('[data-testid="printer-port"]');
      for (const [typed, kept] of [['0', '9100'], ['70000', '9100'], ['abc', '9100'], ['9101', '9101']]) {
        await port.fill(typed);
        await port.blur();
        await hasValue(port, kept, `port ${typed}`);
        assert.equal(await stored(page, 'networkPrinterPort'), kept);
      }

      await host.fill('192.168.1.60');
      await page.locator('[data-testid="host-error"]').waitFor({ state: 'detached' });
      await page.locator('[data-testid="test-network"]').click();
      await notice(page, 'تطبيق سطح المكتب مطلوب').waitFor();
      await page.locator('[data-testid="open-drawer"]').click();
      await notice(page, 'يتطلّب فتح درج النقد تطبيق سطح المكتب «كستو» أو طابعة متصلة بالمنفذ التسلسلي.').waitFor();
      await host.fill('');
      await page.locator('[data-testid="test-network"]').click();
      await notice(page, 'أدخل عنوان الطابعة').waitFor();

      await page.locator('[data-testid="paper-width"]').selectOption('58mm');
      assert.equal(await stored(page, 'receiptPaperWidth'), '58mm');
      await page.locator('[data-testid="receipt-preview"].narrow').waitFor();

      const colour = page.locator('[data-testid="tpl-colour"]');
      for (const bad of ['#12345', 'red']) {
        await colour.fill(bad);
        await page.locator('[data-testid="save-template"]').click();
        await notice(page, 'لون غير صالح').waitFor();
      }
      await s.shop.clearRequests();
      await page.locator('[data-colour="#7C3AED"]').click();
      await page.locator('[data-testid="tpl-phone"]').fill('  0599123456 ');
      await page.locator('[data-testid="tpl-address"]').fill('رام الله — شارع الإرسال');
      await page.locator('[data-testid="tpl-stamp"]').check();
      await page.locator('[data-testid="tpl-stamp-text"]').fill('   ');
      const frame = page.frameLocator('[data-testid="receipt-preview"]');
      await frame.locator('body', { hasText: 'رام الله — شارع الإرسال' }).waitFor();
      assert.match(await frame.locator('body').innerText(), /135\.00/);
      await s.screenshot(page, 'print settings with preview');
      await page.locator('[data-testid="save-template"]').click();
      await notice(page, 'تم الحفظ').waitFor();
      const puts = await waitUntil('the template PUT', async () => {
        const r = await s.shop.requests('/api/store-settings/', 'PUT');
        return r.length ? r : null;
      });
      const body = typeof puts[0].body === 'string' ? JSON.parse(puts[0].body) : puts[0].body;
      assert.equal(body.phone, '0599123456');
      assert.equal(body.print_accent_color, '#7C3AED');
      assert.equal(body.print_show_certified_label, true);
      assert.equal(body.print_certified_label_text, 'نسخة معتمدة');
    },
  },
];
