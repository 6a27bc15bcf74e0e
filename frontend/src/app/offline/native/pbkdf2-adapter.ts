import { NATIVE_OFFLINE_COMMANDS } from '../../core/platform/native-commands';
import { NativeInvoke } from '../../core/platform/native-invoke';

export type Pbkdf2Fn = (password: string, salt: string, iterations: number, dkLen: number) => Promise<unknown>;

/** PBKDF2-SHA256 computed by the native half (on its blocking pool). */
export function createNativePbkdf2Adapter(invoke: NativeInvoke): Pbkdf2Fn {
  return (password, salt, iterations, dkLen) =>
    invoke(NATIVE_OFFLINE_COMMANDS.nativePbkdf2Sha256, { password, salt, iterations, dkLen });
}
