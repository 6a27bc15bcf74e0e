import { HttpClient, HttpContext, HttpErrorResponse, provideHttpClient, withInterceptors } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { firstValueFrom } from 'rxjs';
import { describe, expect, it } from 'vitest';
import { WHOLE_ANSWER } from '../request-options';
import { wholeAnswerInterceptor } from './whole-answer.interceptor';

const URL = '/api/products/?pagination=false';
/** The text's bytes in a buffer of this page (the encoder's may come from another realm). */
const bytes = (text: string) => {
  const encoded = new TextEncoder().encode(text);
  const buffer = new ArrayBuffer(encoded.length);
  new Uint8Array(buffer).set(encoded);
  return buffer;
};

function setup() {
  TestBed.configureTestingModule({ providers: [provideHttpClient(withInterceptors([wholeAnswerInterceptor])), provideHttpClientTesting()] });
  return { http: TestBed.inject(HttpClient), ctl: TestBed.inject(HttpTestingController) };
}

/** What a whole-answer request gives back for an answer: its body, or the failure's status and body. */
async function answer(status: number, text: string): Promise<unknown> {
  const { http, ctl } = setup();
  const call = firstValueFrom(http.get(URL, { context: new HttpContext().set(WHOLE_ANSWER, true) })).then(
    (body) => ({ body }),
    (e: HttpErrorResponse) => ({ status: e.status, error: e.error }),
  );
  const req = ctl.expectOne(URL);
  expect(req.request.responseType).toBe('arraybuffer');
  req.flush(bytes(text), { status, statusText: status === 200 ? 'OK' : 'Failed' });
  ctl.verify();
  return call;
}

describe('a whole answer, read as bytes', () => {
  it.each([
    ['a list', 200, '[{"id":900001,"product_name":"حليب طازج 1","sale_price":"2.25"}]', { body: [{ id: 900001, product_name: 'حليب طازج 1', sale_price: '2.25' }] }],
    ['a page with the prefix against script inclusion', 200, ")]}',\n{\"results\":[1,2]}", { body: { results: [1, 2] } }],
    ['an empty answer', 200, '', { body: null }],
    ['a refusal with its detail', 400, '{"detail":"لا يمكنك عرض الأصناف"}', { status: 400, error: { detail: 'لا يمكنك عرض الأصناف' } }],
    ['a failure that is not JSON, kept as its text', 502, '<html>Bad Gateway</html>', { status: 502, error: '<html>Bad Gateway</html>' }],
  ])('gives what a JSON request gives: %s', async (_case, status, text, expected) => {
    expect(await answer(status, text)).toEqual(expected);
  });

  it('turns a successful answer that is not JSON into a failure with the parse error and the text', async () => {
    const got = (await answer(200, '{"results": [')) as { status: number; error: { error: unknown; text: string } };
    expect(got.status).toBe(200);
    expect(got.error.error).toBeInstanceOf(SyntaxError);
    expect(got.error.text).toBe('{"results": [');
  });

  it('leaves a request without the mark as it is', async () => {
    const { http, ctl } = setup();
    const call = firstValueFrom(http.get(URL));
    const req = ctl.expectOne(URL);
    expect(req.request.responseType).toBe('json');
    req.flush({ results: [] });
    expect(await call).toEqual({ results: [] });
  });
});
