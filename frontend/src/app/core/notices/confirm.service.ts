import { Injectable, computed, signal } from '@angular/core';
import { NoticeKind } from './notice.service';

export type ConfirmChoice = 'confirm' | 'cancel' | 'extra';

/** One labelled figure of a summary shown in a confirmation. */
export interface ConfirmRow {
  label: string;
  value: string;
  strong?: boolean;
}

export interface ConfirmRequest {
  title: string;
  message?: string;
  /** A summary under the message (what is about to be saved). */
  rows?: readonly ConfirmRow[];
  type?: NoticeKind;
  confirmLabel?: string;
  cancelLabel?: string;
  hideCancel?: boolean;
  /** What is deleted; makes the request destructive. */
  deleting?: string;
  inputPlaceholder?: string;
  inputType?: string;
  inputMode?: string;
  inputRequired?: boolean;
  inputMinChars?: number;
  inputValue?: string;
  extraLabel?: string;
  extraTone?: 'neutral' | 'danger' | 'primary';
  onConfirm?: (input: string) => void;
  onCancel?: () => void;
  onExtra?: (input: string) => void;
}

export interface ConfirmAnswer {
  choice: ConfirmChoice;
  input: string;
}

/** Seconds a destructive confirmation stays locked. */
export const DELETE_LOCK_SECONDS = 5;

export function isDestructive(r: ConfirmRequest): boolean {
  return !!r.deleting || r.title.includes('حذف') || (r.confirmLabel ?? '').includes('حذف');
}

function extraIsDestructive(r: ConfirmRequest): boolean {
  return !!r.extraLabel && (r.extraTone ?? 'neutral') !== 'neutral' && r.extraLabel.includes('حذف');
}

/** Characters that count towards a minimum: not white space, not Arabic diacritics (with the superscript alef), not the tatweel. */
export function countedChars(text: string): number {
  return [...text.replace(/[\s\u064B-\u065F\u0670\u0640]/gu, '')].length;
}

interface Open {
  request: ConfirmRequest;
  resolve: (a: ConfirmAnswer) => void;
  destructive: boolean;
  locked: boolean;
}

/** The one confirmation dialog of the application. */
@Injectable({ providedIn: 'root' })
export class ConfirmService {
  private readonly current = signal<Open | null>(null);
  private readonly secondsLeft = signal(0);
  private countdown: ReturnType<typeof setInterval> | null = null;
  readonly input = signal('');

  readonly request = computed(() => this.current()?.request ?? null);
  readonly lockSeconds = this.secondsLeft.asReadonly();
  readonly isLocked = computed(() => this.secondsLeft() > 0);
  readonly type = computed<NoticeKind>(() => {
    const o = this.current();
    return o?.request.type ?? (o?.destructive ? 'error' : 'warning');
  });
  readonly inputValid = computed(() => {
    const r = this.request();
    if (!r) return false;
    const value = this.input();
    if (r.inputRequired && value.trim() === '') return false;
    return !r.inputMinChars || countedChars(value) >= r.inputMinChars;
  });

  /** Opens a confirmation; resolves with the choice and the trimmed input. One at a time: a second request while one is open answers "no". */
  ask(request: ConfirmRequest): Promise<ConfirmAnswer> {
    if (this.current()) {
      request.onCancel?.();
      return Promise.resolve({ choice: 'cancel', input: '' });
    }
    return new Promise((resolve) => {
      const destructive = isDestructive(request);
      const locked = destructive || extraIsDestructive(request);
      this.input.set(request.inputValue ?? '');
      this.current.set({ request, resolve, destructive, locked });
      if (locked) this.startLock();
    });
  }

  confirm(request: ConfirmRequest): Promise<ConfirmAnswer> {
    return this.ask(request);
  }

  /** Asks before deleting; true when confirmed. */
  async askDelete(o: { title?: string; message?: string; confirmLabel?: string; deleting: string }): Promise<boolean> {
    const answer = await this.ask({
      title: o.title ?? 'تأكيد الحذف', message: o.message ?? 'لا يمكن التراجع عن الحذف بعد تأكيده.', confirmLabel: o.confirmLabel ?? 'حذف',
      cancelLabel: 'إلغاء', deleting: o.deleting,
    });
    return answer.choice === 'confirm';
  }

  async showAlert(title: string, message: string, type: NoticeKind = 'info', then?: () => void): Promise<void> {
    await this.ask({ title, message, type, confirmLabel: 'حسناً', hideCancel: true });
    then?.();
  }

  /** The confirm button: nothing while locked or while the input is not acceptable. */
  accept(): void {
    const o = this.current();
    if (!o || this.isLocked() || !this.inputValid()) return;
    this.finish({ choice: 'confirm', input: this.input().trim() });
  }

  extra(): void {
    const o = this.current();
    if (!o || (extraIsDestructive(o.request) && this.isLocked())) return;
    this.finish({ choice: 'extra', input: this.input().trim() });
  }

  cancel(): void {
    if (this.current()) this.finish({ choice: 'cancel', input: this.input().trim() });
  }

  closeConfirm(confirmed: boolean): void {
    if (!this.current()) return;
    if (confirmed) this.accept();
    else this.cancel();
  }

  private finish(answer: ConfirmAnswer): void {
    const o = this.current();
    if (!o) return;
    this.stopLock();
    this.current.set(null);
    if (answer.choice === 'confirm') o.request.onConfirm?.(answer.input);
    else if (answer.choice === 'extra') o.request.onExtra?.(answer.input);
    else o.request.onCancel?.();
    o.resolve(answer);
  }

  private startLock(): void {
    this.secondsLeft.set(DELETE_LOCK_SECONDS);
    beepTwice();
    this.countdown = setInterval(() => {
      const left = this.secondsLeft() - 1;
      this.secondsLeft.set(Math.max(0, left));
      if (left <= 0) this.stopLock();
    }, 1000);
  }

  private stopLock(): void {
    if (this.countdown) clearInterval(this.countdown);
    this.countdown = null;
    this.secondsLeft.set(0);
  }
}

/** Two short beeps that tell a delete is armed (silent where audio is not allowed). */
function beepTwice(): void {
  try {
    const Ctx = (globalThis as { AudioContext?: typeof AudioContext }).AudioContext;
    if (!Ctx) return;
    const ctx = new Ctx();
    for (const at of [0, 0.18]) {
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.type = 'square';
      osc.frequency.value = 880;
      gain.gain.value = 0.05;
      osc.connect(gain).connect(ctx.destination);
      osc.start(ctx.currentTime + at);
      osc.stop(ctx.currentTime + at + 0.09);
    }
    setTimeout(() => void ctx.close().catch(() => undefined), 600);
  } catch {
    /* no audio */
  }
}
