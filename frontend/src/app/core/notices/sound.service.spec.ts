import { TestBed } from '@angular/core/testing';
import { afterEach, describe, expect, it } from 'vitest';
import { KeyValueStore, memoryStore } from '../storage/web-storage';
import { AUDIO_CONTEXT, CUE_TONES, MUTED_KEY, SOUND_STORE, SoundCue, SoundService } from './sound.service';

interface Played { hz: number; wave: string; start: number; stop: number }

/** An audio context that records the tones it was asked for. */
class FakeContext {
  played: Played[] = [];
  resumed = 0;
  currentTime = 10;
  destination = {};
  constructor(public state: string = 'running', private readonly failing = false) {}
  resume(): Promise<void> {
    this.resumed++;
    this.state = 'running';
    return Promise.resolve();
  }
  createGain() {
    return { gain: { value: 0 }, connect: (next: unknown) => next };
  }
  createOscillator() {
    if (this.failing) throw new Error('NotAllowedError');
    const p: Played = { hz: 0, wave: '', start: -1, stop: -1 };
    return {
      set type(w: string) { p.wave = w; },
      frequency: { set value(hz: number) { p.hz = hz; } },
      connect: (next: unknown) => next,
      start: (at: number) => { p.start = at; this.played.push(p); },
      stop: (at: number) => { p.stop = at; },
    };
  }
}

function setUp(make: () => FakeContext | null, store: KeyValueStore = memoryStore()) {
  let made = 0;
  TestBed.configureTestingModule({
    providers: [
      { provide: AUDIO_CONTEXT, useValue: () => (made++, make()) },
      { provide: SOUND_STORE, useValue: store },
    ],
  });
  return { sounds: TestBed.inject(SoundService), made: () => made };
}

afterEach(() => TestBed.resetTestingModule());

describe('SoundService', () => {
  it('plays each cue as its own tones, each stopped after it starts, and tells the cues apart', () => {
    const ctx = new FakeContext();
    const { sounds } = setUp(() => ctx);
    const heard = new Map<SoundCue, string>();
    for (const cue of Object.keys(CUE_TONES) as SoundCue[]) {
      ctx.played = [];
      sounds.play(cue);
      expect(ctx.played.length, cue).toBe(CUE_TONES[cue].length);
      for (const p of ctx.played) {
        expect(p.start, cue).toBeGreaterThanOrEqual(10);
        expect(p.stop, cue).toBeGreaterThan(p.start);
      }
      heard.set(cue, JSON.stringify(ctx.played.map((p) => [p.hz, p.wave, p.start - 10])));
    }
    expect(new Set(heard.values()).size).toBe(heard.size);
  });

  it('stays silent while muted, without opening audio, and the flag outlives a reload', () => {
    const store = memoryStore();
    const ctx = new FakeContext();
    const first = setUp(() => ctx, store);
    expect(first.sounds.toggleMuted()).toBe(true);
    expect(store.get(MUTED_KEY)).toBe('1');
    first.sounds.play('added');
    first.sounds.play('error');
    expect(ctx.played).toEqual([]);
    expect(first.made()).toBe(0);

    TestBed.resetTestingModule();
    const reloaded = setUp(() => ctx, store);
    expect(reloaded.sounds.muted()).toBe(true);
    reloaded.sounds.play('saved');
    expect(ctx.played).toEqual([]);
    expect(reloaded.sounds.toggleMuted()).toBe(false);
    expect(store.get(MUTED_KEY)).toBeNull();
    reloaded.sounds.play('saved');
    expect(ctx.played.length).toBe(CUE_TONES.saved.length);
  });

  it('opens one audio context for every cue and wakes a suspended one', () => {
    const ctx = new FakeContext('suspended');
    const { sounds, made } = setUp(() => ctx);
    for (let i = 0; i < 50; i++) sounds.play('added');
    expect(made()).toBe(1);
    expect(ctx.resumed).toBe(1);
    expect(ctx.played.length).toBe(50);
  });

  it.each([
    ['no audio in the page', () => null],
    ['a context that cannot be made', () => { throw new Error('NotSupportedError'); }],
    ['a context that refuses tones', () => new FakeContext('running', true)],
  ])('never fails the action with %s', (_label, make) => {
    const { sounds, made } = setUp(make as () => FakeContext | null);
    expect(() => { sounds.play('error'); sounds.play('added'); }).not.toThrow();
    expect(made()).toBeLessThanOrEqual(1);
  });
});
