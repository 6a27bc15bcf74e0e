// The desktop store inside the real window, through the shell's bridge:
// bulkPut and an indexed where over 50,000 documents against one raw
// db_upsert_bulk and one raw db_query, and queueing 1,000 jobs, in the same
// run. Bundled into a window scenario by tools/window-bench.mjs.
import { NativeInvoke } from '../src/app/core/platform/native-invoke';
import { benchDocs, desktopStoreCases } from './desktop-store-cases';

declare const documents: string | undefined;

(globalThis as { __kestoWindowBench?: () => Promise<unknown> }).__kestoWindowBench = async () => {
  const ipc = (window as unknown as { __KESTO_IPC__: { invoke: NativeInvoke } }).__KESTO_IPC__;
  const n = Number(typeof documents === 'string' ? documents : 50_000);
  const results = await desktopStoreCases('desktop window', (cmd, args) => ipc.invoke(cmd, args), benchDocs(n), 'window_bench');
  return { documents: n, results };
};
