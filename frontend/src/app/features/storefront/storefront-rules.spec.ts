import { describe, expect, it } from 'vitest';
import { coordinatesFromLink, galleryRoom, handleOf, movedPicture, normaliseHandle, normaliseSpecs, qualityBand, qualityScore, searchLinkFor, searchPreview } from './storefront-rules';

describe('coordinates from a pasted link', () => {
  it.each<[string, string, { lat: number; lng: number } | null]>([
    ['the pair alone', '31.5, 34.46', { lat: 31.5, lng: 34.46 }],
    ['a place segment', 'https://www.google.com/maps/place/x/@1,1,15z/data=!3d31.5326!4d35.0998', { lat: 31.5326, lng: 35.0998 }],
    ['a query parameter', 'https://maps.google.com/?q=31.9038,35.2034', { lat: 31.9038, lng: 35.2034 }],
    ['an encoded ll parameter', 'https://maps.google.com/?ll=32.2211%2C35.2544&z=14', { lat: 32.2211, lng: 35.2544 }],
    ['an at sign', 'https://www.google.com/maps/@31.7683123456,35.2137,14z', { lat: 31.768312, lng: 35.2137 }],
    ['latitude 95 is out of range', '95, 10', null],
    ['text that is not valid URL encoding is read as typed', 'https://maps.google.com/?q=31.5,34.4&label=%E0%A4%A', { lat: 31.5, lng: 34.4 }],
    ['no coordinates', 'https://maps.app.goo.gl/abc%', null],
  ])('%s', (_, link, expected) => {
    expect(coordinatesFromLink(link)).toEqual(expected);
  });

  it('makes the search link with six decimals', () => {
    expect(searchLinkFor({ lat: 31.5, lng: 34.46 })).toBe('https://www.google.com/maps/search/?api=1&query=31.500000,34.460000');
  });
});

describe('product handles', () => {
  it.each<[string, string]>([
    ['Café Latte!', 'café-latte'],
    ['  قهوة   عربية -- وسط ', 'قهوة-عربية-وسط'],
    ['ＦＵＬＬ width_1', 'full-width_1'],
    ['---', ''],
  ])('%s → %s', (name, handle) => {
    expect(normaliseHandle(name)).toBe(handle);
  });

  it('keeps a saved handle when the name changes, a typed one wins', () => {
    expect(handleOf('', 'old-name', 'New Name')).toBe('old-name');
    expect(handleOf('My Link', 'old-name', 'New Name')).toBe('my-link');
    expect(handleOf('', null, 'New Name')).toBe('new-name');
    expect(normaliseHandle('a'.repeat(130)).length).toBe(120);
  });
});

describe('listing quality, gallery room and specs', () => {
  const base = { galleryCount: 0, tillImage: false, description: '', highlights: [] as string[], seoDescription: '', shortDescription: '' };
  it.each<[string, Partial<typeof base>, number, string]>([
    ['nothing', {}, 0, 'poor'],
    ['the till picture only', { tillImage: true }, 20, 'poor'],
    ['three pictures and a short text', { galleryCount: 3, shortDescription: 'قهوة' }, 60, 'fair'],
    ['everything', { galleryCount: 4, description: 'x'.repeat(80), highlights: ['', 'طازجة'], seoDescription: 's' }, 100, 'good'],
  ])('%s', (_, extra, score, band) => {
    const s = qualityScore({ ...base, ...extra });
    expect([s, qualityBand(s)]).toEqual([score, band]);
  });

  it('counts pictures still uploading against the room of 10', () => {
    expect(galleryRoom(4, 8, 0)).toEqual({ take: 2, message: 'رُفعت أول 2 صور فقط — المعرض يتّسع لـ10' });
    expect(galleryRoom(4, 6, 2)).toEqual({ take: 2, message: 'رُفعت أول 2 صور فقط — المعرض يتّسع لـ10' });
    expect(galleryRoom(1, 8, 2)).toEqual({ take: 0, message: 'المعرض يتّسع لـ10 صور' });
    expect(galleryRoom(2, 3, 0)).toEqual({ take: 2, message: null });
  });

  it('refuses a spec with one side and drops empty ones', () => {
    expect(normaliseSpecs([{ label: ' الوزن ', value: ' 250 غ ' }, { label: ' ', value: '' }])).toEqual({ specs: [{ label: 'الوزن', value: '250 غ' }], error: null });
    expect(normaliseSpecs([{ label: 'اللون', value: ' ' }]).error).toBe('كل خاصيةٍ تحتاج اسماً وقيمة');
  });
});

describe('the search preview', () => {
  const store = { display_name: '', shop_name: 'متجر كستو' };
  const f = (over: Partial<{ seoTitle: string; seoDescription: string; shortDescription: string; description: string }>) => ({
    seoTitle: '', seoDescription: '', shortDescription: '', description: '', ...over,
  });
  it.each([
    [f({}), 'قهوة — متجر كستو', 'قهوة من متجر كستو'],
    [f({ seoTitle: ' قهوة عربية طازجة ', shortDescription: 'محمّصة اليوم' }), 'قهوة عربية طازجة', 'محمّصة اليوم'],
    [f({ seoDescription: 'للبحث', shortDescription: 'قصير' }), 'قهوة — متجر كستو', 'للبحث'],
    [f({ description: 'ب'.repeat(200) }), 'قهوة — متجر كستو', 'ب'.repeat(160)],
  ])('%j', (form, title, description) => {
    const p = searchPreview(form, 'قهوة', store);
    expect([p.title, p.description]).toEqual([title, description]);
  });

  it('names the store by its display name first and flags what search engines cut', () => {
    const p = searchPreview(f({ seoTitle: 'ع'.repeat(61) }), 'قهوة', { display_name: 'بن الخليل', shop_name: 'متجر كستو' });
    expect(p.titleTooLong).toBe(true);
    expect(p.description).toBe('قهوة من بن الخليل');
  });
});

describe('moving a gallery picture', () => {
  it.each<[number, -1 | 1, string[]]>([
    [1, -1, ['b', 'a', 'c']],
    [1, 1, ['a', 'c', 'b']],
    [0, -1, ['a', 'b', 'c']],
    [2, 1, ['a', 'b', 'c']],
  ])('picture %i by %i', (index, by, order) => {
    expect(movedPicture(['a', 'b', 'c'], index, by)).toEqual(order);
  });
});
