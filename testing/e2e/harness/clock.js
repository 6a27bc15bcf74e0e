'use strict';

/**
 * Pins the fake shop server's clock and the clocks of `pages` at `iso` (an
 * instant as ISO text); all of them then run on from there at the real pace.
 * A scenario that depends on the day or the hour calls it before its seeds and
 * before its pages load anything. Answers `at(offsetMs)`: the instant moved by
 * `offsetMs`, as ISO text, for the dates of the documents it seeds.
 */
async function pinClocks(s, iso, ...pages) {
  await s.shop.clock({ now: iso });
  for (const page of pages) {
    await page.clock.install({ time: new Date(iso) });
    await page.clock.resume();
    // The scanner stops the context's running clock over a code's keys.
    page.context().kestoClockRuns = true;
  }
  return (offsetMs = 0) => new Date(Date.parse(iso) + offsetMs).toISOString();
}

module.exports = { pinClocks };
