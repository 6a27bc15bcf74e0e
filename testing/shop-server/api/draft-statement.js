'use strict';

// The statement form the shop server builds for a proforma sent to a named
// client: one A4 page in a plain PDF (ASCII text in a standard font, enough
// for a browser test to read and render it).

const ascii = (s) => String(s ?? '').replace(/[^\x20-\x7e]/g, '?').replace(/[()\\]/g, (c) => `\\${c}`);

function statementPdf({ client, payload, total, reference }) {
  const rows = [
    'Statement and proforma',
    `Client ${ascii(client?.id ?? payload.client_id)} balance ${ascii(client?.balance ?? '0')}`,
    `Lines ${payload.lines.length} total ${ascii(total)}`,
    `Reference ${ascii(reference).length ? 'yes' : 'none'}`,
  ];
  const text = rows.map((r, i) => `BT /F1 14 Tf 60 ${780 - i * 24} Td (${r}) Tj ET`).join('\n');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    `<< /Length ${Buffer.byteLength(text)} >>\nstream\n${text}\nendstream`,
  ];
  let out = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((o, i) => {
    offsets.push(Buffer.byteLength(out));
    out += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out);
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((n) => `${String(n).padStart(10, '0')} 00000 n \n`).join('')}`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

module.exports = { statementPdf };
