'use strict';

const { spawn } = require('node:child_process');
const readline = require('node:readline');

/**
 * A running kesto-invoke: one JSON call per line in, one answer line per
 * call out (matched by id), event lines skipped.
 */
class InvokeProcess {
  constructor(executable, env) {
    this.child = spawn(executable, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
    this.nextId = 1;
    this.waiting = new Map();
    this.exited = new Promise((resolve) => this.child.once('exit', (code, signal) => resolve({ code, signal })));
    this.child.stdin.on('error', () => {});
    readline.createInterface({ input: this.child.stdout }).on('line', (line) => this.onLine(line));
    this.exited.then(() => {
      for (const { reject } of this.waiting.values()) reject(new Error('kesto-invoke ended before answering'));
      this.waiting.clear();
    });
  }

  onLine(line) {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      return; // the last line of a process killed while writing it
    }
    if (message.event !== undefined) return;
    const call = this.waiting.get(message.id);
    if (!call) return;
    this.waiting.delete(message.id);
    if ('error' in message) call.reject(new Error(`${call.cmd}: ${message.error}`));
    else call.resolve(message.ok);
  }

  /** Sends a call without waiting; answers its id. */
  send(cmd, args) {
    const id = this.nextId++;
    this.child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    return id;
  }

  call(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = this.send(cmd, args);
      this.waiting.set(id, { cmd, resolve, reject });
    });
  }

  /** SIGKILL; true when it was still running (killed in the middle of its work). */
  async kill() {
    const running = this.child.exitCode === null && this.child.signalCode === null;
    this.child.kill('SIGKILL');
    await this.exited;
    return running;
  }

  /** Ends the input and waits for the exit steps; rejects on a non-zero exit. */
  async finish() {
    this.child.stdin.end();
    const { code, signal } = await this.exited;
    if (code !== 0) throw new Error(`kesto-invoke ended with ${signal ?? code}`);
  }
}

module.exports = { InvokeProcess };
