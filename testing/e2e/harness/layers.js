'use strict';

/**
 * Whether the element is what a click at its centre reaches: drawn above
 * everything else there (an open dialog, a backdrop), not merely present.
 */
function isOnTop(locator) {
  return locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    return hit !== null && el.contains(hit);
  });
}

module.exports = { isOnTop };
