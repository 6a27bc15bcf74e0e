import { afterEach, describe, expect, it } from 'vitest';
import { hasNativeBridge, isDesktop, isNativeRuntime } from './desktop-mode';

type Globals = Record<string, unknown>;
const g = globalThis as unknown as Globals;
const keys = ['__KESTO_FORCE_DESKTOP__', '__KESTO_DESKTOP__', '__KESTO_IPC__'];

function setGlobals(values: Globals): void {
  for (const [k, v] of Object.entries(values)) g[k] = v;
}

describe('desktop mode', () => {
  afterEach(() => keys.forEach((k) => delete g[k]));

  it.each([
    { name: 'plain browser', globals: {}, desktop: false, bridge: false, native: false },
    { name: 'inside the shell', globals: { __KESTO_DESKTOP__: true, __KESTO_IPC__: {} }, desktop: true, bridge: true, native: true },
    { name: 'shell forced to web mode', globals: { __KESTO_FORCE_DESKTOP__: false, __KESTO_DESKTOP__: true, __KESTO_IPC__: {} }, desktop: false, bridge: true, native: true },
    { name: 'forced desktop without a bridge', globals: { __KESTO_FORCE_DESKTOP__: true }, desktop: true, bridge: false, native: false },
    { name: 'a forcing flag that is not a boolean is ignored', globals: { __KESTO_FORCE_DESKTOP__: 'yes' }, desktop: false, bridge: false, native: false },
    { name: 'a truthy but not true shell flag', globals: { __KESTO_DESKTOP__: 1 }, desktop: false, bridge: false, native: false },
    { name: 'a null bridge object', globals: { __KESTO_DESKTOP__: true, __KESTO_IPC__: null }, desktop: true, bridge: false, native: true },
  ])('$name', ({ globals, desktop, bridge, native }) => {
    setGlobals(globals);
    expect(isDesktop()).toBe(desktop);
    expect(hasNativeBridge()).toBe(bridge);
    expect(isNativeRuntime()).toBe(native);
  });

  it('reads web mode when reading the flag throws', () => {
    Object.defineProperty(g, '__KESTO_DESKTOP__', { configurable: true, get: () => { throw new Error('denied'); } });
    expect(isDesktop()).toBe(false);
    expect(isNativeRuntime()).toBe(false);
  });
});
