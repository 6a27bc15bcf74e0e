import { NO_FILTER, StockFilter, filterStock, lowStockRows, rangeOf, stockFigures } from './stock-filters';

const rows = [
  { product: 1, product_name: 'شاي', barcode: '111', category: 11, product_type: 'standard', quantity: '10', sale_price: '12.50', average_cost: '8.00', units: [{ barcode: '999' }] },
  { product: 2, product_name: 'سكر', barcode: '222', category: 12, product_type: 'weighted', quantity: '2', sale_price: '4.00', purchase_price: '5.00', min_stock_alert: 3 },
  { product: 3, product_name: 'أرز', barcode: '', category: null, product_type: 'standard', quantity: '0', sale_price: '18.00' },
  { product: 4, product_name: 'ملح', barcode: '444', category: 12, product_type: 'standard', quantity: '-1.5', sale_price: '1.00', average_cost: '0.50' },
];
const ids = (f: Partial<StockFilter>, active: ReadonlySet<string> | null = null) => filterStock(rows, { ...NO_FILTER, ...f }, active).map((r) => r['product']);

describe('stock filters', () => {
  it('figures: value at cost, profit and margin only with a cost', () => {
    expect(stockFigures(rows[0])).toEqual({ quantity: 10, sale_price: 12500, cost: 8000, stock_value: 80000, retail_value: 125000, profit: 4500, margin: 36, expected_profit: 45000 });
    expect(stockFigures(rows[2])).toMatchObject({ cost: 0, profit: null, margin: null, expected_profit: null });
  });

  it.each<[string, Partial<StockFilter>, unknown[]]>([
    ['no filter, by name in Arabic order', {}, [3, 2, 1, 4]],
    ['a category', { category: '12' }, [2, 4]],
    ['no category', { category: 'none' }, [3]],
    ['a unit barcode', { q: '999' }, [1]],
    ['part of a name', { q: 'سك' }, [2]],
    ['low stock', { state: 'low' }, [2]],
    ['negative', { state: 'negative' }, [4]],
    ['weighed', { type: 'weighted' }, [2]],
    ['at a loss', { profit: 'loss' }, [2]],
    ['no cost', { profit: 'no_cost' }, [3]],
    ['a quantity range typed backwards', { ranges: { quantity: ['5', '-2'] } }, [3, 2, 4]],
    ['a margin from 40 %', { ranges: { margin: ['40', ''] } }, [4]],
    ['sale price at the shop decimals', { ranges: { sale_price: ['4', '12.5'] } }, [2, 1]],
    ['a stock value range leaves out a row without cost only by value', { ranges: { stock_value: ['', '0'] } }, [3, 4]],
    ['most valuable first', { sort: 'value_desc' }, [1, 2, 3, 4]],
    ['highest expected profit first, unknown last', { sort: 'profit_desc' }, [1, 4, 2, 3]],
    ['least stock first', { sort: 'quantity_asc' }, [4, 3, 2, 1]],
  ])('%s', (_, f, expected) => {
    expect(ids(f)).toEqual(expected);
  });

  it('keeps only the products the activity dates kept', () => {
    expect(ids({}, new Set(['1', '4']))).toEqual([1, 4]);
  });

  it('a bound that is not a number counts as empty', () => {
    expect(rangeOf(['abc', '3'], false)).toEqual([null, 3]);
  });

  it('the low-stock report holds what is at or below its alert, zero or negative', () => {
    expect(lowStockRows(rows).map((r) => r['product'])).toEqual([2, 3, 4]);
  });
});
