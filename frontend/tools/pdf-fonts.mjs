// Writes the document fonts the page loads on its first PDF,
// public/assets/fonts/amiri.json and tajawal.json: maps of font file names to
// Base64 font data, from complete font files (Arabic and Latin in one file,
// which the script-split web font files are not). Run by tools/build.mjs.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';

const root = new URL('../', import.meta.url);
export const PDF_FONT_FILES = {
  amiri: { 'Amiri-Regular.ttf': 'amiri/400Regular/Amiri_400Regular.ttf', 'Amiri-Bold.ttf': 'amiri/700Bold/Amiri_700Bold.ttf' },
  tajawal: { 'Tajawal-Regular.ttf': 'tajawal/400Regular/Tajawal_400Regular.ttf', 'Tajawal-Bold.ttf': 'tajawal/700Bold/Tajawal_700Bold.ttf' },
};

/** One family's map of file names to Base64 data. */
export function pdfFontMap(family) {
  return Object.fromEntries(Object.entries(PDF_FONT_FILES[family])
    .map(([name, file]) => [name, readFileSync(new URL(`node_modules/@expo-google-fonts/${file}`, root)).toString('base64')]));
}

export function writePdfFonts() {
  const out = new URL('public/assets/fonts/', root);
  mkdirSync(out, { recursive: true });
  for (const family of Object.keys(PDF_FONT_FILES)) writeFileSync(new URL(`${family}.json`, out), JSON.stringify(pdfFontMap(family)));
}

if (import.meta.url === `file://${process.argv[1]}`) writePdfFonts();
