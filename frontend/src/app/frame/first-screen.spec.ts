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

  it('is drawn once its navigation has rendered and the frame after it is painted, not before', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (run: FrameRequestCallback) => frames.push(run));
    TestBed.configureTestingModule({ providers: [provideRouter([{ path: 'login', component: Form }])] });
    let drawn = false;
    void TestBed.inject(FirstScreen).drawn.then(() => (drawn = true));
    const harness = await RouterTestingHarness.create();
    await harness.navigateByUrl('/login');
    expect(TestBed.inject(Router).navigated).toBe(true);
    expect(harness.routeNativeElement?.textContent).toBe('form');
    await settle();
    // Rendered, and the frame that paints it asked for: the first screen waits for that frame.
    expect(drawn).toBe(false);
    expect(frames.length).toBeGreaterThan(0);
    frames.splice(0).forEach((run) => run(0));
    expect(drawn).toBe(false);
    await settle();
    expect(drawn).toBe(true);
  });
});
