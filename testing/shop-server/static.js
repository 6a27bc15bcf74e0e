'use strict';

const fs = require('node:fs');
const path = require('node:path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.wasm': 'application/wasm',
  '.ttf': 'font/ttf',
  '.txt': 'text/plain; charset=utf-8',
  '.map': 'application/json; charset=utf-8',
};

/**
 * Serves the built web application. An address without a file extension that
 * names no file is a route of the page and gets index.html; a missing file
 * with an extension (a script chunk, an image) is a plain 404.
 */
async function serveStatic(webRoot, req, res, url) {
  if (req.method !== 'GET' && req.method !== 'HEAD') return sendText(res, 405, 'Method not allowed\n', { Allow: 'GET, HEAD' });
  if (!webRoot || !fs.existsSync(path.join(webRoot, 'index.html'))) {
    return sendText(res, 503, 'The web application is not built: run `npm run build` in frontend/.\n');
  }
  let relative;
  try {
    relative = decodeURIComponent(url.pathname);
  } catch {
    return sendText(res, 400, 'Bad path\n');
  }
  const file = path.resolve(webRoot, `.${path.posix.normalize(relative)}`);
  if (file !== webRoot && !file.startsWith(webRoot + path.sep)) return sendText(res, 404, 'Not found\n');
  if (await isFile(file)) return sendFile(req, res, file, relative === '/index.html' ? 'no-cache' : 'public, max-age=0');
  if (path.extname(relative) !== '') return sendText(res, 404, 'Not found\n');
  return sendFile(req, res, path.join(webRoot, 'index.html'), 'no-cache');
}

async function isFile(file) {
  try {
    return (await fs.promises.stat(file)).isFile();
  } catch {
    return false;
  }
}

async function sendFile(req, res, file, cacheControl) {
  const data = await fs.promises.readFile(file);
  res.writeHead(200, {
    'Content-Type': TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream',
    'Content-Length': data.length,
    'Cache-Control': cacheControl,
  });
  res.end(req.method === 'HEAD' ? undefined : data);
}

function sendText(res, status, text, headers = {}) {
  res.writeHead(status, { ...headers, 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

module.exports = { serveStatic };
