import { HttpErrorResponse } from '@angular/common/http';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it } from 'vitest';
import { defaultShopSettings } from '../../core/settings/shop-settings';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { DocumentRef } from '../../printing/preview/document-ref';
import { PreviewSource } from '../../printing/preview/preview-source';
import { RadarOperationRecord } from './radar-operation-record';

const SALE = { id: 31, serial: 'INV-31', client_name: 'أحمد', payment_type: 'credit', amount: '12.50', items: [{ product_name: 'شاي', quantity: 2, price: '5', total_price: '10' }, { product_name: 'سكر', quantity: 1, price: '2.5', total_price: '2.5' }] };

function mount(answers: Record<string, () => Promise<Record<string, unknown>>>, kind: 'sale' | 'sale_return', id: string) {
  TestBed.resetTestingModule();
  TestBed.configureTestingModule({
    providers: [
      { provide: StoreSettingsService, useValue: { settings: signal(defaultShopSettings()) } },
      { provide: PreviewSource, useValue: { fetch: (ref: DocumentRef) => answers[`${ref.kind}:${ref.id}`]() } },
    ],
  });
  const fixture = TestBed.createComponent(RadarOperationRecord);
  fixture.componentRef.setInput('kind', kind);
  fixture.componentRef.setInput('id', id);
  const el = fixture.nativeElement as HTMLElement;
  const settle = async () => {
    for (let round = 0; round < 2; round++) {
      fixture.detectChanges();
      await fixture.whenStable();
      await new Promise((r) => setTimeout(r, 0));
    }
    fixture.detectChanges();
  };
  const text = (id: string) => el.querySelector(`[data-testid="${id}"]`)?.textContent?.replace(/\s+/g, ' ').trim() ?? null;
  return { fixture, el, settle, text };
}

describe('the operations panel\'s record', () => {
  it('draws a sale\'s facts, every line and its totals', async () => {
    const m = mount({ 'sale:31': async () => SALE }, 'sale', '31');
    await m.settle();
    expect(m.el.querySelectorAll('[data-testid="ops-record-lines"] tbody tr')).toHaveLength(2);
    expect(m.text('ops-record-lines')).toContain('شاي');
    expect(m.text('ops-record-facts')).toContain('أحمد');
    expect(m.text('ops-record-totals')).toContain('12.50');
  });

  it.each([
    ['a return that is gone', 404, 'لم يُعثر على المستند — ربما حُذف.'],
    ['a server out of reach', 0, 'تعذّر الاتصال بالخادم. تحقّق من الشبكة وحاول مجدداً.'],
  ])('%s shows its read error', async (_n, status, expected) => {
    const m = mount({ 'sale_return:9': async () => { throw new HttpErrorResponse({ status }); } }, 'sale_return', '9');
    await m.settle();
    expect(m.text('ops-record-error')).toBe(expected);
    expect(m.text('ops-record-lines')).toBeNull();
  });

  it('keeps the newer row when the older row\'s answer comes last', async () => {
    let answerOld!: (v: Record<string, unknown>) => void;
    const m = mount({
      'sale:1': () => new Promise((r) => { answerOld = r; }),
      'sale:31': async () => SALE,
    }, 'sale', '1');
    await m.settle();
    m.fixture.componentRef.setInput('id', '31');
    await m.settle();
    answerOld({ id: 1, serial: 'INV-1', amount: '99', items: [{ product_name: 'قهوة', quantity: 1, price: '99', total_price: '99' }] });
    await m.settle();
    expect(m.text('ops-record-lines')).toContain('شاي');
    expect(m.text('ops-record-lines')).not.toContain('قهوة');
  });
});
