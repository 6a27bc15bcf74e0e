'use strict';

const { HttpError, parseJsonBody, parseMultipart, parseCookies } = require('../http-util');

const ROUTES = [...require('./auth'), ...require('./contact'), ...require('./shop'), ...require('./directory'), ...require('./mirror'),
  ...require('./settings'), ...require('./currencies'), ...require('./frame'), ...require('./clearing-targets'), ...require('./jobs'), ...require('./push-batch'),
  ...require('./sync-status'), ...require('./printing'),
  ...require('./catalog'), ...require('./product-activity'), ...require('./cost-lots'), ...require('./shifts'), ...require('./cash-audit'),
  // After the job endpoints: the sale routes wrap the job's create and list.
  ...require('./sales'), ...require('./operations'),
  // Also after the job endpoints: clients, suppliers and vouchers wrap their create.
  ...require('./clients'), ...require('./payments'), ...require('./suppliers'), ...require('./portal-links'), ...require('./drafts'),
  // One area a line below, so that areas added side by side merge.
  ...require('./employees'),
  ...require('./insurance'),
  ...require('./reports'),
  // Funds and expenses wrap the job endpoints too.
  ...require('./funds'),
  ...require('./expenses'),
  // After the job and catalogue endpoints: products and stock wrap their create and edit.
  ...require('./products'),
  ...require('./variant-groups'),
  ...require('./inventory').routes,
  ...require('./stocktakes'),
  // After the job and printing endpoints: purchases wrap their create, read, edit and cancel.
  ...require('./purchases'),
  // After the job and printing endpoints: the returns wrap their create, edit and one-return read.
  ...require('./returns'),
  ...require('./pos-shortcuts'),
  ...require('./chat'),
  ...require('./users'),
  ...require('./radar'),
  ...require('./hr'),
  ...require('./payroll'),
  ...require('./payroll-lines'),
  ...require('./staff-file'),
  // After the job endpoints: the ledger wraps the entries' create and list and the periods.
  ...require('./accounting'),
  // After the job endpoints: cheques replace their generic create, edit and actions.
  ...require('./banking'), ...require('./cheques'),
  ...require('./partners'),
  ...require('./assets'),
  ...require('./trash'),
  ...require('./activity'),
  ...require('./notifications'),
  ...require('./updates'),
  ...require('./telegram'),
  ...require('./ai-assistant'),
  ...require('./pharmacy'),
  ...require('./restaurant'),
  ...require('./online-orders'),
  ...require('./storefront'),
  ...require('./ledger-fx'), ...require('./ledger-reports'),
];

// Paths that belong to the platform rather than to one shop.
const PLATFORM_PATHS = new Set(['leads/shop/']);

// Calls that do not look at the Authorization header; everywhere else a
// token that is present but not valid is refused, whether or not the call
// needs a user (as a JWT-authenticated server does), so the client refreshes.
const TOKEN_FREE = new Set([
  'auth/login/', 'auth/quick-login/', 'auth/refresh/', 'auth/logout/',
  'auth/password-reset/request/', 'auth/password-reset/', 'health/', 'leads/shop/',
]);

const table = new Map();
// Paths with an id are patterns: a regular expression, or a path with named
// segments ("auth/users/:id/"). Their captures become ctx.params, in order
// (ctx.params[0]) and, for named segments, by name (ctx.params.id).
const patterns = [];
for (const [method, path, handler] of ROUTES) {
  const named = typeof path === 'string' && path.includes(':') ? compilePath(path) : null;
  if (path instanceof RegExp || named) {
    const re = named?.re ?? path;
    let entry = patterns.find((p) => p.re.source === re.source);
    if (!entry) patterns.push((entry = { re, names: named?.names ?? [], methods: new Map() }));
    entry.methods.set(method, handler);
    continue;
  }
  if (!table.has(path)) table.set(path, new Map());
  table.get(path).set(method, handler);
}

/** "auth/roles/:id/clone/" as a pattern: each ":name" segment matches one path segment. */
function compilePath(path) {
  const names = [];
  const source = path.split('/').map((part) => {
    if (!part.startsWith(':')) return part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    names.push(part.slice(1));
    return '([^/]+)';
  }).join('\\/');
  return { re: new RegExp(`^${source}$`), names };
}

function lookup(sub) {
  if (table.has(sub)) return { methods: table.get(sub), params: [] };
  for (const p of patterns) {
    const m = p.re.exec(sub);
    if (!m) continue;
    const params = m.slice(1).map(decodeURIComponent);
    p.names.forEach((name, i) => { params[name] = params[i]; });
    return { methods: p.methods, params };
  }
  return null;
}

/**
 * Answers one request under /api/ as {status, body, headers, cookies}, or
 * a promise of it when the handler is asynchronous (the push batch).
 * Failures thrown as HttpError become their status and JSON body.
 */
function handleApi(server, req, url, rawBody) {
  const state = { user: null };
  const refused = (err) => {
    if (!(err instanceof HttpError)) throw err;
    return withPermVersion({ status: err.status, body: err.body, headers: err.headers }, state.user);
  };
  try {
    const reply = run(server, req, url, rawBody, state);
    return typeof reply?.then === 'function' ? reply.catch(refused) : reply;
  } catch (err) {
    return refused(err);
  }
}

function run(server, req, url, rawBody, state) {
  const sub = url.pathname.slice('/api/'.length);
  const found = lookup(sub);
  if (!found) throw new HttpError(404, { detail: 'Not found.' });
  const { methods, params } = found;
  const handler = methods.get(req.method);
  if (!handler) {
    throw new HttpError(405, { detail: `Method "${req.method}" not allowed.` }, { Allow: [...methods.keys()].join(', ') });
  }
  const shop = server.registry.byHost(req.headers.host);
  if (!shop && !PLATFORM_PATHS.has(sub)) throw new HttpError(404, { detail: 'لا يوجد محل على هذا العنوان.' });
  const ctx = {
    server,
    req,
    url,
    shop,
    rawBody,
    params,
    form: parseMultipart(rawBody, req.headers['content-type']),
    body: req.method === 'GET' || req.method === 'HEAD' || /^multipart\//i.test(req.headers['content-type'] ?? '') ? undefined : parseJsonBody(rawBody),
    cookies: parseCookies(req.headers.cookie),
    user: () => authenticate(server, shop, req, state, { required: true }),
    optionalUser: () => authenticate(server, shop, req, state, { required: false }),
  };
  if (!TOKEN_FREE.has(sub)) ctx.optionalUser();
  const answer = (result) => withPermVersion({ status: 200, headers: {}, ...result }, state.user);
  const result = handler(ctx);
  return typeof result?.then === 'function' ? result.then(answer) : answer(result);
}

/** The user of the request's bearer token; a token that is present must be valid. */
function authenticate(server, shop, req, state, { required }) {
  const header = req.headers.authorization ?? '';
  if (header === '') {
    if (required) throw new HttpError(401, { detail: 'Authentication credentials were not provided.' });
    return null;
  }
  const match = /^Bearer (\S+)$/.exec(header);
  const record = match && server.tokens.verifyAccess(shop, match[1]);
  const user = record && shop.userById(record.userId);
  if (!user || !user.is_active) {
    throw new HttpError(401, { detail: 'Given token not valid for any token type', code: 'token_not_valid' });
  }
  state.user = user;
  return user;
}

function withPermVersion(reply, user) {
  if (!user) return reply;
  return { ...reply, headers: { ...reply.headers, 'X-Perm-Version': String(user.perm_version ?? 1) } };
}

module.exports = { handleApi };
