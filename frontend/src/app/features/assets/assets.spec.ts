import { describe, expect, it } from 'vitest';
import { Asset, ScanGate, assetBody, assetFormError, blankAsset, filterAssets, qrText, typePrice } from './asset-rules';

const asset = (p: Partial<Asset>): Asset => ({ id: 7, name: 'ثلاجة', category: 1, purchase_price: '100.00', current_value: '90.00', status: 'in_use', ...p });

describe('assets', () => {
  it.each([
    [{}, 'ASSET:7|SN:|NAME:ثلاجة'],
    [{ asset_code: 'AST-CL-01', serial_number: 'FR-1' }, 'ASSET:AST-CL-01|SN:FR-1|NAME:ثلاجة'],
    [{ qr_data: 'custom', asset_code: 'X' }, 'custom'],
  ])('the QR text of %j', (p, text) => {
    expect(qrText(asset(p))).toBe(text);
  });

  it('while creating, the book value follows the price until it is edited; an edit never moves it', () => {
    let d = typePrice(blankAsset('2026-03-10'), '450', true, false);
    expect(d.current_value).toBe('450');
    d = typePrice({ ...d, current_value: '400' }, '500', true, true);
    expect(d.current_value).toBe('400');
    expect(typePrice({ ...d, current_value: '90' }, '120', false, false).current_value).toBe('90');
  });

  it('refuses a missing name and a negative price; the body leaves out empty texts and fills defaults', () => {
    const d = { ...blankAsset('2026-03-10'), name: ' ميزان ', purchase_price: '450.5' };
    expect(assetFormError({ ...d, name: '' }, 2)).toBe('الرجاء إدخال اسم الأصل');
    expect(assetFormError({ ...d, purchase_price: '-1' }, 2)).toBe('الرجاء إدخال تكلفة شراء صحيحة');
    expect(assetBody({ ...d, lifespan_months: '' }, 2)).toEqual({
      name: 'ميزان', purchase_date: '2026-03-10', purchase_price: '450.50', current_value: '450.50', salvage_value: '0.00', lifespan_months: 60, status: 'in_use',
    });
  });

  it('filters in the page by category and status, and searches codes and places', () => {
    const list = [asset({ id: 1, category: 1, location_details: 'الممر الثاني' }), asset({ id: 2, category: 2, status: 'maintenance', serial_number: 'SN-9' })];
    const f = { category: 'all', branch: 'all', status: 'all', search: '' };
    expect(filterAssets(list, { ...f, search: 'sn-9' }).map((a) => a.id)).toEqual([2]);
    expect(filterAssets(list, { ...f, search: 'الممر' }).map((a) => a.id)).toEqual([1]);
    expect(filterAssets(list, { ...f, status: 'maintenance', category: '2' }).map((a) => a.id)).toEqual([2]);
  });

  it('a code whose scan is on its way is not sent again, and is once it came back', () => {
    const gate = new ScanGate();
    expect([gate.take('AST-1'), gate.take('AST-1 '), gate.take('AST-2'), gate.take(' ')]).toEqual([true, false, true, false]);
    gate.done('AST-1');
    expect(gate.take('AST-1')).toBe(true);
  });
});
