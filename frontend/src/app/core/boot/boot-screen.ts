/** How long the fade-out of the boot screen lasts before it is removed. */
export const BOOT_SCREEN_REMOVE_DELAY_MS = 320;

/**
 * Fades the entry page's boot screen out and removes it once the fade is over.
 * Called once the application has started, and also when start-up failed.
 */
export function dismissBootScreen(doc: Document = document, delayMs = BOOT_SCREEN_REMOVE_DELAY_MS): void {
  const boot = doc.getElementById('kesto-boot');
  if (!boot) return;
  boot.classList.add('wb-done');
  boot.setAttribute('aria-hidden', 'true');
  setTimeout(() => boot.remove(), delayMs);
}
