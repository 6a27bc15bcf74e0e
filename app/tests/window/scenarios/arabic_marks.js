// Draws, over the page in the page's own font, one line per word pair: the
// word with its tanween, shadda or sukun and, beside it on the same line,
// the same letters without marks, large, black on white. Tells where each
// word's box is, for the test to find the words' baselines in the snapshot
// taken after the scenario.
const PAIRS = [['نقداً', 'نقدا'], ['جديداً', 'جديدا'], ['صنفاً', 'صنفا'], ['محمّد', 'محمد'], ['قُلْ', 'قل']];
const r = { words: [] };
try {
  const sheet = document.createElement('div');
  sheet.setAttribute('dir', 'rtl');
  sheet.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#fff;color:#000;font-family:var(--k-font);font-size:44px;line-height:84px;padding:12px 24px;';
  for (const [marked, plain] of PAIRS) {
    const line = document.createElement('div');
    for (const [kind, text] of [['marked', marked], ['plain', plain]]) {
      const word = document.createElement('span');
      word.textContent = text;
      word.dataset.kind = kind;
      word.style.marginInlineEnd = '80px';
      line.append(word);
    }
    sheet.append(line);
  }
  document.body.append(sheet);
  await document.fonts.load('44px "IBM Plex Sans Arabic"', PAIRS.flat().join(' '));
  await document.fonts.ready;
  await new Promise((resolve) => setTimeout(resolve, 600));
  for (const line of sheet.children) {
    const [a, b] = [...line.children].map((w) => w.getBoundingClientRect());
    r.words.push({ marked: [Math.round(a.left), Math.round(a.top), Math.round(a.width), Math.round(a.height)],
      plain: [Math.round(b.left), Math.round(b.top), Math.round(b.width), Math.round(b.height)] });
  }
  r.fonts = [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family} ${f.weight} ${f.unicodeRange.slice(0, 12)}`);
  r.ratio = devicePixelRatio;
} catch (error) {
  r.failed = String(error.message ?? error);
}
return JSON.stringify(r);
