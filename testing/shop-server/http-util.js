'use strict';

const MAX_BODY_BYTES = 1 << 20;

/** A failure a handler throws to answer with `status` and a JSON body. */
class HttpError extends Error {
  constructor(status, body, headers = {}) {
    super(typeof body?.detail === 'string' ? body.detail : `HTTP ${status}`);
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

function readBody(req, limit = MAX_BODY_BYTES) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new HttpError(413, { detail: 'Request body too large.' }));
        req.resume();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

/** Parses a request body as JSON: undefined for an empty body, HttpError 400 when malformed. */
function parseJsonBody(buffer) {
  if (buffer.length === 0) return undefined;
  try {
    return JSON.parse(buffer.toString('utf8'));
  } catch {
    throw new HttpError(400, { detail: 'JSON parse error.' });
  }
}

/** Refuses a body whose named fields are not non-empty texts, listing every one missing. */
function requireFields(body, ...fields) {
  const errors = {};
  for (const f of fields) {
    if (typeof body?.[f] !== 'string' || body[f].trim() === '') errors[f] = ['This field is required.'];
  }
  if (Object.keys(errors).length) throw new HttpError(400, errors);
}

function sendJson(res, status, value, headers = {}) {
  const text = JSON.stringify(value);
  res.writeHead(status, {
    ...headers,
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
  });
  res.end(text);
}

function parseCookies(header) {
  const cookies = {};
  for (const part of (header ?? '').split(';')) {
    const eq = part.indexOf('=');
    if (eq <= 0) continue;
    const name = part.slice(0, eq).trim();
    const value = part.slice(eq + 1).trim();
    try {
      cookies[name] = decodeURIComponent(value);
    } catch {
      cookies[name] = value;
    }
  }
  return cookies;
}

/** "*" matches any run of characters; everything else is literal. */
function globToRegExp(glob) {
  const escaped = glob.split('*').map((s) => s.replace(/[.+?^${}()|[\]\\]/g, '\\$&'));
  return new RegExp(`^${escaped.join('.*')}$`);
}

/** The hostname of a Host header, without port or IPv6 brackets, lower case. */
function hostnameOf(hostHeader) {
  const host = (hostHeader ?? '').trim().toLowerCase();
  if (host.startsWith('[')) return host.slice(1, host.indexOf(']'));
  const colon = host.indexOf(':');
  return colon === -1 ? host : host.slice(0, colon);
}

/** The server's paged-list convention: page and page_size from the query, absolute next/previous. */
function paginate(items, url, host, { defaultPageSize = 50, maxPageSize = 500 } = {}) {
  const page = positiveInt(url.searchParams.get('page'), 1, 'page');
  const pageSize = Math.min(positiveInt(url.searchParams.get('page_size'), defaultPageSize, 'page_size'), maxPageSize);
  const totalPages = Math.ceil(items.length / pageSize);
  if (items.length > 0 && page > totalPages) throw new HttpError(404, { detail: 'Invalid page.' });
  const link = (n) => {
    const next = new URL(url.pathname, `http://${host}`);
    for (const [k, v] of url.searchParams) next.searchParams.set(k, v);
    next.searchParams.set('page', String(n));
    next.searchParams.set('page_size', String(pageSize));
    return next.toString();
  };
  return {
    count: items.length,
    next: page < totalPages ? link(page + 1) : null,
    previous: page > 1 ? link(page - 1) : null,
    page,
    page_size: pageSize,
    total_pages: totalPages,
    results: items.slice((page - 1) * pageSize, page * pageSize),
  };
}

function positiveInt(text, fallback, name) {
  if (text === null || text === '') return fallback;
  const n = Number(text);
  if (!Number.isInteger(n) || n < 1) throw new HttpError(400, { [name]: ['A positive integer is required.'] });
  return n;
}

/**
 * A multipart/form-data body as {fields, files, parts}: each text field by
 * name, each file as {filename, type, data (Buffer)} by name, and every part
 * in order as {name, filename, type, data}. Null when it is not multipart.
 */
function parseMultipart(buffer, contentType) {
  const m = /^multipart\/form-data;.*boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType ?? '');
  if (!m) return null;
  const boundary = Buffer.from(`--${m[1] ?? m[2]}`);
  const fields = {};
  const files = {};
  const parts = [];
  let at = buffer.indexOf(boundary);
  while (at !== -1) {
    const start = at + boundary.length;
    if (buffer.subarray(start, start + 2).toString() === '--') break;
    const next = buffer.indexOf(boundary, start);
    if (next === -1) break;
    const part = buffer.subarray(start + 2, next - 2);
    const split = part.indexOf('\r\n\r\n');
    const head = part.subarray(0, split).toString('utf8');
    const data = part.subarray(split + 4);
    const name = /name="([^"]*)"/i.exec(head)?.[1];
    const filename = /filename="([^"]*)"/i.exec(head)?.[1];
    if (name !== undefined) {
      parts.push({ name, filename, type: /content-type:\s*(\S+)/i.exec(head)?.[1] ?? null, data });
      if (filename !== undefined) files[name] = { filename, type: /content-type:\s*(\S+)/i.exec(head)?.[1] ?? 'application/octet-stream', data };
      else fields[name] = data.toString('utf8');
    }
    at = next;
  }
  return { fields, files, parts };
}

/**
 * An uploaded file of a parsed form as UTF-8 text without its byte-order
 * mark: null when the form holds no such file, undefined when it is not UTF-8.
 */
function uploadedText(form, name = 'file') {
  const file = form?.parts.find((p) => p.name === name && p.filename !== undefined);
  if (!file) return null;
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(file.data).replace(/^\uFEFF/, '');
  } catch {
    return undefined;
  }
}

module.exports = { HttpError, readBody, parseJsonBody, parseMultipart, uploadedText, requireFields, sendJson, parseCookies, globToRegExp, hostnameOf, paginate };
