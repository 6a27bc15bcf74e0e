'use strict';

const { globToRegExp } = require('./http-util');

// Headers the page reads from replies; a cross-origin page (the desktop
// window) sees only the headers listed here.
const EXPOSED = 'Date, X-Perm-Version, X-Idempotent-Replay, Content-Disposition';
const ALLOWED_HEADERS =
  'Authorization, Content-Type, X-Refresh-Cookie, X-Offline-Mutation-Id, X-Reset-Token, ngsw-bypass, X-Requested-With';
const ALLOWED_METHODS = 'GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS';

/** Adds the CORS headers for an origin matching one of the globs; returns whether it is allowed. */
function applyCors(req, res, allowedOrigins) {
  const origin = req.headers.origin;
  if (!origin || !allowedOrigins.some((glob) => globToRegExp(glob).test(origin))) return false;
  res.setHeader('Access-Control-Allow-Origin', origin);
  res.setHeader('Access-Control-Allow-Credentials', 'true');
  res.setHeader('Access-Control-Expose-Headers', EXPOSED);
  res.setHeader('Vary', 'Origin');
  return true;
}

function isPreflight(req) {
  return req.method === 'OPTIONS' && req.headers['access-control-request-method'] !== undefined;
}

function answerPreflight(req, res, allowed) {
  if (allowed) {
    res.setHeader('Access-Control-Allow-Methods', ALLOWED_METHODS);
    res.setHeader('Access-Control-Allow-Headers', ALLOWED_HEADERS);
    res.setHeader('Access-Control-Max-Age', '600');
  }
  res.writeHead(204);
  res.end();
}

module.exports = { applyCors, isPreflight, answerPreflight };
