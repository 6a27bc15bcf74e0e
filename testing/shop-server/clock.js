'use strict';

// The server's notion of "now": the real time, shifted or frozen by tests.
// Token lifetimes and the Date header both read it, so a test can expire
// tokens or skew the client's clock offset without waiting.
class Clock {
  constructor() {
    this.reset();
  }

  reset() {
    this.offsetMs = 0;
    this.frozenAt = null;
  }

  now() {
    return this.frozenAt ?? Date.now() + this.offsetMs;
  }

  /** Moves the clock to `ms`; frozen clocks stay there, others keep running. */
  set(ms, { frozen = this.frozenAt !== null } = {}) {
    if (frozen) {
      this.frozenAt = ms;
    } else {
      this.frozenAt = null;
      this.offsetMs = ms - Date.now();
    }
  }

  advance(ms) {
    this.set(this.now() + ms);
  }

  freeze() {
    this.frozenAt = this.now();
  }

  unfreeze() {
    if (this.frozenAt !== null) this.set(this.frozenAt, { frozen: false });
  }

  describe() {
    return { now: new Date(this.now()).toISOString(), frozen: this.frozenAt !== null };
  }
}

module.exports = { Clock };
