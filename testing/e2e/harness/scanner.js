'use strict';

/**
 * A barcode scanner at the page: the code's keys 8 ms apart (or `gapMs`) by
 * their own time stamps, then Enter, however long the page takes over each of
 * them (the machine may be busy; a real scanner's keys carry the time they
 * were sent). A clock the test installed stamps each event when the page
 * first reads its time instead, so on a page whose pinned clock runs
 * (`pinClocks`) the clock stands still over the keys, which then read as one
 * burst, and runs on after them.
 */
async function scan(page, code, { gapMs = 8 } = {}) {
  page.kestoCdp ??= await page.context().newCDPSession(page);
  const running = page.context().kestoClockRuns === true;
  if (running) await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  const start = Date.now() / 1000;
  const keys = [...code].map((c) => ({ key: c, text: c, code: /\d/.test(c) ? `Digit${c}` : `Key${c.toUpperCase()}`, windowsVirtualKeyCode: c.toUpperCase().charCodeAt(0) }));
  keys.push({ key: 'Enter', text: '\r', code: 'Enter', windowsVirtualKeyCode: 13 });
  for (const [i, k] of keys.entries()) {
    const timestamp = start + (i * gapMs) / 1000;
    await page.kestoCdp.send('Input.dispatchKeyEvent', { type: 'keyDown', timestamp, ...k });
    await page.kestoCdp.send('Input.dispatchKeyEvent', { type: 'keyUp', timestamp, key: k.key, code: k.code, windowsVirtualKeyCode: k.windowsVirtualKeyCode });
  }
  if (running) await page.clock.resume();
}

module.exports = { scan };
