import { Injectable, inject, signal } from '@angular/core';
import { SHELL_COMMANDS } from './native-commands';
import { DESKTOP_NATIVE_INVOKE, resolveNativeInvoke } from './native-invoke';
import { isDesktop } from './desktop-mode';

/** The desktop program's version, asked once from the shell. */
@Injectable({ providedIn: 'root' })
export class AppVersionService {
  private readonly invokeToken = inject(DESKTOP_NATIVE_INVOKE);
  private readonly value = signal<string | null>(null);
  private asked: Promise<string | null> | null = null;

  /** Known version, or null until the shell answered (always null in a browser). */
  readonly version = this.value.asReadonly();

  load(): Promise<string | null> {
    this.asked ??= (async () => {
      const invoke = isDesktop() ? resolveNativeInvoke(this.invokeToken) : null;
      if (!invoke) return null;
      try {
        const v = await invoke<unknown>(SHELL_COMMANDS.appVersion, {});
        if (typeof v === 'string' && v) this.value.set(v);
      } catch { /* the version stays unknown */ }
      return this.value();
    })();
    return this.asked;
  }
}
