import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { isDesktop } from '../platform/desktop-mode';
import { DESKTOP_NATIVE_INVOKE, resolveNativeInvoke } from '../../offline/native/native-invoke';

/** First screen: shows that the application started and, on the desktop, reaches the native half. */
@Component({
  selector: 'app-start-page',
  template: `
    <main class="start" data-testid="start-page">
      <img class="start__mark" src="assets/branding/kesto-icon.svg" alt="" width="72" height="72" />
      <h1 data-testid="start-title">كستو يعمل</h1>
      <p class="start__mode" data-testid="start-mode">
        {{ desktop ? 'تطبيق سطح المكتب' : 'وضع المتصفّح' }}
      </p>
      @if (desktop) {
        <button type="button" class="btn btn--primary" data-testid="start-native-call" (click)="callNative()">
          تجربة أمر أصلي
        </button>
        @if (answer(); as a) {
          <output class="start__answer" data-testid="start-native-answer" [class.start__answer--error]="a.failed">{{ a.text }}</output>
        }
      }
    </main>
  `,
  styles: `
    .start { min-height: 100dvh; display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 14px; padding: 24px; }
    .start__mark { border-radius: 18px; box-shadow: 0 10px 30px rgb(18 163 85 / 22%); }
    h1 { margin: 8px 0 0; font-size: 28px; font-weight: 800; color: var(--k-ink); }
    .start__mode { margin: 0; color: var(--k-muted); }
    .start__answer { max-width: 520px; padding: 10px 14px; border-radius: 10px; background: var(--k-surface); border: 1px solid var(--k-line); unicode-bidi: plaintext; }
    .start__answer--error { color: var(--k-danger); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class StartPage {
  protected readonly desktop = isDesktop();
  protected readonly answer = signal<{ text: string; failed: boolean } | null>(null);
  private readonly invoke = resolveNativeInvoke(inject(DESKTOP_NATIVE_INVOKE));

  protected async callNative(): Promise<void> {
    if (!this.invoke) {
      this.answer.set({ text: 'الجسر الأصلي غير متاح', failed: true });
      return;
    }
    try {
      const value = await this.invoke('native_tafqeet', { amount: '125.5', currency: 'ILS' });
      this.answer.set({ text: typeof value === 'string' ? value : JSON.stringify(value), failed: false });
    } catch (error) {
      this.answer.set({ text: String(error), failed: true });
    }
  }
}
