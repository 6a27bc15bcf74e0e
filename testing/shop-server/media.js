'use strict';

// Uploaded pictures (a product's, a purchase invoice's, the storefront's),
// kept in memory per shop and served under the /media/ addresses the API
// answers with. A kept file is found by its exact address only, so no address
// reaches anything else; the uploaded name is cut down to safe characters.

const INLINE = new Set(['image/png', 'image/jpeg', 'image/gif', 'image/webp']);

/** The last part of an uploaded name in letters, digits, ".", "-" and "_" only, never starting with a dot. */
function safeName(name) {
  const base = String(name ?? '').split(/[\\/]/).pop();
  return base.replace(/[^A-Za-z0-9._-]+/g, '_').replace(/^\.+/, '').slice(-100) || 'file';
}

/**
 * Keeps an upload (a parsed form part, or none when only its name is known) and
 * gives its address: /media/<folder>/<name>. A name built from an uploaded one
 * passes that through `safeName` first, so that its own prefix survives.
 */
function keepMedia(shop, folder, name, part) {
  const address = `/media/${folder}/${safeName(name)}`;
  shop.media ??= new Map();
  if (part?.data) shop.media.set(address, { type: String(part.type ?? '').toLowerCase(), data: part.data });
  return address;
}

/**
 * Answers a GET or HEAD of a kept upload. Pictures are served as what they
 * are; anything else as a download, never as a page of this origin.
 */
function serveMedia(shop, req, res, url) {
  if (req.method !== 'GET' && req.method !== 'HEAD') return send(res, 405, { Allow: 'GET, HEAD' });
  const file = shop?.media?.get(url.pathname);
  if (!file) return send(res, 404);
  const picture = INLINE.has(file.type);
  res.writeHead(200, {
    'Content-Type': picture ? file.type : 'application/octet-stream',
    'Content-Length': file.data.length,
    'X-Content-Type-Options': 'nosniff',
    'Content-Security-Policy': "default-src 'none'; sandbox",
    ...(picture ? {} : { 'Content-Disposition': 'attachment' }),
  });
  res.end(req.method === 'HEAD' ? undefined : file.data);
}

function send(res, status, headers = {}) {
  const text = status === 404 ? 'Not found\n' : 'Method not allowed\n';
  res.writeHead(status, { ...headers, 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

module.exports = { keepMedia, serveMedia, safeName };
