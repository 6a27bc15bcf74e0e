import { Injectable, InjectionToken, inject, signal } from '@angular/core';
import { KeyValueStore, local } from '../storage/web-storage';

/** What the till tells by ear: a line added or removed, an error, a sale saved at the server or on the device, an order to attend to. */
export type SoundCue = 'added' | 'removed' | 'error' | 'saved' | 'offline' | 'alert';

interface Tone {
  readonly at: number; // seconds after the cue starts
  readonly length: number; // seconds
  readonly hz: number;
  readonly wave: OscillatorType;
}

const tone = (at: number, length: number, hz: number, wave: OscillatorType = 'sine'): Tone => ({ at, length, hz, wave });

/** Short synthesised tones: no sound files to load or cache. */
export const CUE_TONES: Readonly<Record<SoundCue, readonly Tone[]>> = {
  added: [tone(0, 0.06, 1320)],
  removed: [tone(0, 0.07, 660), tone(0.08, 0.07, 440)],
  error: [tone(0, 0.12, 160, 'square'), tone(0.16, 0.12, 160, 'square')],
  saved: [tone(0, 0.09, 880), tone(0.1, 0.14, 1320)],
  offline: [tone(0, 0.1, 660, 'triangle'), tone(0.12, 0.16, 440, 'triangle')],
  alert: [tone(0, 0.14, 988), tone(0.18, 0.14, 1319), tone(0.36, 0.22, 988)],
};

const VOLUME = 0.06;
/** Whether the cashier muted the till on this device ("1"). */
export const MUTED_KEY = 'kesto_sounds_muted';

/** Makes the page's audio context, or null where there is none. */
export const AUDIO_CONTEXT = new InjectionToken<() => AudioContext | null>('AUDIO_CONTEXT', {
  providedIn: 'root',
  factory: () => () => {
    const Ctx = (globalThis as { AudioContext?: typeof AudioContext }).AudioContext;
    return Ctx ? new Ctx() : null;
  },
});

/** Where the muted flag is kept (the device's local storage). */
export const SOUND_STORE = new InjectionToken<KeyValueStore>('SOUND_STORE', { providedIn: 'root', factory: () => local });

/**
 * The till's sounds. One audio context for the page, made at the first cue
 * (browsers cap how many a page may open); a page without audio, or one
 * that refuses it, stays silent and never fails the action that sounded.
 */
@Injectable({ providedIn: 'root' })
export class SoundService {
  private readonly makeContext = inject(AUDIO_CONTEXT);
  private readonly store = inject(SOUND_STORE);
  private context: AudioContext | null = null;
  private unavailable = false;

  readonly muted = signal(this.store.get(MUTED_KEY) === '1');

  setMuted(muted: boolean): void {
    this.muted.set(muted);
    if (muted) this.store.set(MUTED_KEY, '1');
    else this.store.remove(MUTED_KEY);
  }

  /** Mutes or unmutes; answers whether the till is now muted. */
  toggleMuted(): boolean {
    this.setMuted(!this.muted());
    return this.muted();
  }

  play(cue: SoundCue): void {
    if (this.muted()) return;
    try {
      const ctx = this.audio();
      if (!ctx) return;
      if (ctx.state === 'suspended') void ctx.resume().catch(() => undefined);
      const start = ctx.currentTime;
      for (const t of CUE_TONES[cue]) {
        const osc = ctx.createOscillator();
        const gain = ctx.createGain();
        osc.type = t.wave;
        osc.frequency.value = t.hz;
        gain.gain.value = VOLUME;
        osc.connect(gain).connect(ctx.destination);
        osc.start(start + t.at);
        osc.stop(start + t.at + t.length);
      }
    } catch {
      // Audio refused here: the action itself goes on.
    }
  }

  private audio(): AudioContext | null {
    if (this.context || this.unavailable) return this.context;
    try {
      this.context = this.makeContext();
    } catch {
      this.context = null;
    }
    this.unavailable = this.context === null;
    return this.context;
  }
}
