import { Component } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter } from '@angular/router';
import { RouterTestingHarness } from '@angular/router/testing';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FirstScreen } from './first-screen';

@Component({ template: '<p>form</p>' })
class Form {}

const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe('the first screen', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('is rendered once its navigation has rendered, and drawn once the frame after that is painted', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (run: FrameRequestCallback) => frames.push(run));
    TestBed.configureTestingModule({ providers: [provideRouter([{ path: 'login', component: Form }])] });
    const first = TestBed.inject(FirstScreen);
    const seen: string[] = [];
    void first.rendered.then(() => seen.push('rendered'));
    void first.drawn.then(() => seen.push('drawn'));
    await settle();
    expect(seen).toEqual([]);
    const harness = await RouterTestingHarness.create();
    await harness.navigateByUrl('/login');
    expect(TestBed.inject(Router).navigated).toBe(true);
    expect(harness.routeNativeElement?.textContent).toBe('form');
    await settle();
    // Rendered, and the frame that paints it asked for: what waits for the paint waits for that frame.
    expect(seen).toEqual(['rendered']);
    expect(frames.length).toBeGreaterThan(0);
    frames.splice(0).forEach((run) => run(0));
    expect(seen).toEqual(['rendered']);
    await settle();
    expect(seen).toEqual(['rendered', 'drawn']);
  });

  it('is drawn all the same on a page that draws no frames (a hidden tab, a minimised window)', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (run: FrameRequestCallback) => frames.push(run));
    TestBed.configureTestingModule({ providers: [provideRouter([{ path: 'login', component: Form }])] });
    const first = TestBed.inject(FirstScreen);
    const harness = await RouterTestingHarness.create();
    await harness.navigateByUrl('/login');
    await first.drawn;
    expect(frames.length).toBeGreaterThan(0);
  });
});
