'use strict';

const assert = require('node:assert/strict');
const { waitUntil } = require('./wait');

/**
 * Waits for a field to show `expected`. A click or a keystroke redraws the
 * page a frame later, so a value read once right after it may still be the
 * old one; on timeout the assertion reports the last value read.
 */
async function hasValue(input, expected, message, { timeoutMs = 5_000 } = {}) {
  let last;
  try {
    await waitUntil(`the value ${expected}`, async () => (last = await input.inputValue()) === expected, { timeoutMs });
  } catch {
    assert.equal(last, expected, message);
  }
}

module.exports = { hasValue };
