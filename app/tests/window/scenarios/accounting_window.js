// Signed in at the demo shop: the frame's notification badge counts the
// unread inbox; the ledger's
// checks, a currency revaluation posted once, the cash flow from the
// ledger, the capital report's rings scrolling to the clients' debts, the
// audit log's Telegram switch, and web push, which the desktop has not.
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
const all = (id) => [...document.querySelectorAll(`[data-testid="${id}"]`)];
async function need(what, test, ms = 20000) {
  const value = await harness.until(test, ms);
  if (!value) throw new Error(`timed out waiting for ${what}`);
  return value;
}
const r = {};
try {
  await need('the signed-in frame', () => byId('frame-header'));
  r.badge = Number((await need('the notification count', () => byId('notifications-count')?.textContent.trim())));
  r.news = !!(await harness.until(() => byId('updates-dot'), 10000));

  harness.go('/accounting');
  await need('the checks', () => all('audit-check').length === 5);
  r.checks = all('audit-check').map((c) => c.getAttribute('data-pass'));
  byId('fx-open').click();
  await need('the revaluation preview', () => all('fx-line').some((l) => l.getAttribute('data-kind') === 'loss'));
  r.fxLoss = byId('fx-loss').textContent.trim();
  byId('fx-post').click();
  byId('fx-post')?.click();
  r.fxNotice = (await need('the posted notice', () => all('notice').map((n) => n.textContent).find((t) => t.includes('تم ترحيل قيد إعادة تقييم فروق العملة')))).trim();
  await need('the dialog closed', () => !byId('fx-dialog'));

  harness.go('/accounting/reports?tab=cash-flow');
  r.closingCash = (await need('the cash flow', () => byId('fin-cash-closing')?.textContent.trim())).trim();

  harness.go('/accounting/capital');
  await need('the rings', () => document.querySelectorAll('[data-testid="capital-donut-assets"] .kd__slice').length > 0);
  r.slices = document.querySelectorAll('[data-testid="capital-donut-assets"] .kd__slice').length;
  [...document.querySelectorAll('[data-testid="capital-donut-assets"] .kd__key')].find((k) => k.textContent.includes('ذمم الزبائن')).click();
  const before = document.querySelector('[data-section="receivables"]').getBoundingClientRect().top;
  r.scrolled = !!(await harness.until(() => {
    const top = document.querySelector('[data-section="receivables"]').getBoundingClientRect().top;
    return top >= -2 && top < window.innerHeight / 2;
  }, 10000));
  r.sectionTop = [Math.round(before), Math.round(document.querySelector('[data-section="receivables"]').getBoundingClientRect().top)];

  harness.go('/audit-log');
  const toggle = await need('the Telegram switch', () => { const s = byId('audit-telegram-switch'); return s && !s.disabled ? s : null; });
  r.telegramBefore = toggle.checked;
  toggle.click();
  r.telegramAfter = !!(await harness.until(() => { const s = byId('audit-telegram-switch'); return s && !s.disabled && s.checked; }, 10000));

  harness.go('/notifications');
  r.push = await need('the push state', () => byId('web-push')?.getAttribute('data-state'));
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
return JSON.stringify(r);
