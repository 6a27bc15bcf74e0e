import { InjectionToken } from '@angular/core';
import { hasNativeBridge, isDesktop, shellIpc } from './desktop-mode';

/** Calls one native command; rejects with the command's plain error text. */
export type NativeInvoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

/** Subscribes to one native event; resolves to the function that stops listening. */
export type NativeListen = (event: string, handler: (payload: unknown) => void) => Promise<() => void>;

/** Lets a host or a test supply its own invoke function. */
export const DESKTOP_NATIVE_INVOKE = new InjectionToken<NativeInvoke | null>('DESKTOP_NATIVE_INVOKE', {
  factory: () => null,
});

/** Lets a host or a test supply its own listen function. */
export const DESKTOP_NATIVE_LISTEN = new InjectionToken<NativeListen | null>('DESKTOP_NATIVE_LISTEN', {
  factory: () => null,
});

/** The shell's invoke function, or null when its bridge object or `invoke` is missing. */
export function getGlobalNativeInvoke(): NativeInvoke | null {
  const ipc = shellIpc();
  if (!ipc || typeof ipc.invoke !== 'function') return null;
  return <T>(cmd: string, args: Record<string, unknown> = {}) => ipc.invoke(cmd, args) as Promise<T>;
}

/** The shell's listen function; handlers receive the event's payload. */
export function getGlobalNativeListen(): NativeListen | null {
  const ipc = shellIpc();
  if (!ipc || typeof ipc.listen !== 'function') return null;
  return (event, handler) => ipc.listen(event, (message) => handler(message?.payload));
}

/** The injected invoke function, else the shell's on the desktop, else null. */
export function resolveNativeInvoke(injected: NativeInvoke | null | undefined): NativeInvoke | null {
  if (injected) return injected;
  return isDesktop() && hasNativeBridge() ? getGlobalNativeInvoke() : null;
}

/** The injected listen function, else the shell's on the desktop, else null. */
export function resolveNativeListen(injected: NativeListen | null | undefined): NativeListen | null {
  if (injected) return injected;
  return isDesktop() && hasNativeBridge() ? getGlobalNativeListen() : null;
}

/** Whether a component can reach native commands at all. */
export function isDesktopCapable(injected: NativeInvoke | null | undefined): boolean {
  return !!injected || (isDesktop() && hasNativeBridge());
}
