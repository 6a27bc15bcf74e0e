import { Injector } from '@angular/core';
import type { KitDialogService } from './kit-dialog.service';

/**
 * The kit's dialog service for the frame's own pieces, loaded with the CDK
 * dialog under it when first asked for: the frame opens no dialog at start,
 * so neither belongs in its first load. Screens inject `KitDialogService`.
 */
export function lazyKitDialogs(injector: Injector): () => Promise<KitDialogService> {
  return () => import('./kit-dialog.service').then((m) => injector.get(m.KitDialogService));
}
