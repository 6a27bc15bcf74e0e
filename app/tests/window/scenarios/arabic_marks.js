// At the till: reads the page's own texts that end words with tanween (the
// client box's placeholder, the empty cart, the cash dialog's title, which it
// pictures as the window shows it: till-cash.png), and types a line whose
// words end with tanween, shadda and sukun into the client box, whose offer
// to add it as a new client the page writes through its templates. Then draws
// over everything, large, black on white, one line per word: the word as the
// page wrote it, the word as typed, and the same letters without marks. Tells
// where each word's box is, for the test to find the words' baselines in the
// snapshot taken after the scenario.
const TYPED = 'نقداً اسماً جديداً صنفاً محمّد عدوّ قُلْ';
const MARKS = /[\u0610-\u061A\u064B-\u065F\u0670\u06D6-\u06ED\u200C]/g;
const OFFER = 'إضافة كزبون جديد: ';
const step = async (what, ready, ms = 20000) => {
  if (!(await harness.until(ready, ms))) throw new Error(`timed out waiting for ${what}`);
};
const r = { words: [] };
try {
  await step('the signed-in frame', () => harness.byId('frame-header'));
  harness.go('/');
  await step('the catalogue', () => harness.byId('product-card'));
  await harness.openShiftIfAsked();
  const box = harness.byId('till-client');
  r.placeholder = box.placeholder;
  r.emptyCart = harness.byId('table-empty')?.textContent.trim() ?? null;
  box.value = TYPED;
  box.dispatchEvent(new Event('input', { bubbles: true }));
  await step('the offer to add the client', () => harness.byId('client-add-new')?.textContent.includes(OFFER));
  r.written = harness.byId('client-add-new').textContent.trim().slice(OFFER.length);
  box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  box.value = '';
  box.dispatchEvent(new Event('input', { bubbles: true }));
  box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  box.blur();

  harness.scan('6251001');
  await step('the line', () => harness.byId('posCartQty-0'));
  harness.byId('pay-cash').click();
  await step('the cash dialog', () => document.querySelector('[data-testid="cash-dialog"] .k-dialog__title'));
  r.cashTitle = document.querySelector('[data-testid="cash-dialog"] .k-dialog__title').textContent.trim();
  await document.fonts.ready;
  await harness.sleep(400);
  await window.__KESTO_IPC__.invoke('harness_picture', { name: 'till-cash' });

  // Above the dialog too: the sheet is shown in the top layer.
  const sheet = document.createElement('div');
  sheet.setAttribute('dir', 'rtl');
  sheet.popover = 'manual';
  sheet.style.cssText = 'position:fixed;inset:0;width:100%;height:100%;max-width:none;max-height:none;margin:0;border:0;box-sizing:border-box;'
    + 'background:#fff;color:#000;font-family:var(--k-font);font-size:40px;line-height:76px;padding:8px 24px;';
  const written = r.written.split(' ');
  TYPED.split(' ').forEach((word, i) => {
    const line = document.createElement('div');
    for (const text of [written[i], word, word.replace(MARKS, '')]) {
      const span = document.createElement('span');
      span.textContent = text;
      span.style.marginInlineEnd = '90px';
      line.append(span);
    }
    sheet.append(line);
  });
  document.body.append(sheet);
  sheet.showPopover();
  await document.fonts.load('40px "IBM Plex Sans Arabic"', TYPED);
  await document.fonts.ready;
  await harness.sleep(600);
  const rect = (el) => {
    const b = el.getBoundingClientRect();
    return [Math.round(b.left), Math.round(b.top), Math.round(b.width), Math.round(b.height)];
  };
  for (const line of sheet.children) {
    const [page, asTyped, plain] = [...line.children].map(rect);
    r.words.push({ text: line.children[1].textContent, page, typed: asTyped, plain });
  }
  r.ratio = devicePixelRatio;
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
return JSON.stringify(r);
