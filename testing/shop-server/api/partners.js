'use strict';

const { HttpError } = require('../http-util');
const { milli } = require('./accounting');
const { holds } = require('./users');

// The shop's partners and their movements: a partner's balance is its
// opening balance plus its movements that are not cancelled, each signed by
// its type; a repeated `client_uuid` answers the movement it made. The
// partners live in `shop.partners` (the funds' feed resolution reads them).

const can = holds;

function allowed(ctx, code, text) {
  const user = ctx.user();
  if (!can(user, code)) throw new HttpError(403, { detail: text });
  return user;
}

const SIGN = { capital_addition: 1, profit_distribution: 1, cash_withdrawal: -1, capital_withdrawal: -1 };
const TYPE_TEXT = {
  capital_addition: 'إيداع وزيادة رأس المال', cash_withdrawal: 'مسحوبات شخصية نقدية', profit_distribution: 'استحقاق توزيع أرباح', capital_withdrawal: 'تخفيض وسحب من رأس المال',
};

const text = (m) => `${m < 0 ? '-' : ''}${Math.floor(Math.abs(m) / 1000)}.${String(Math.abs(m) % 1000).padStart(3, '0').slice(0, 2)}`;
const nowIso = (ctx) => new Date(ctx.server.clock.now()).toISOString();

function book(ctx) {
  if (!ctx.shop.partnerBook) {
    const day = (n) => new Date(ctx.server.clock.now() - n * 86_400_000).toISOString();
    ctx.shop.partners = [
      { id: 1, name: 'خالد التميمي', phone: '0599123456', email: '', profit_percentage: '60.00', opening: 15000_000, is_active: true, notes: 'الشريك المؤسس' },
      { id: 2, name: 'ليلى الجعبري', phone: '', email: 'layla@shop.test', profit_percentage: '40.00', opening: 10000_000, is_active: true, notes: '' },
    ];
    ctx.shop.partnerBook = { nextPartner: 3, nextMove: 1, moves: [] };
    for (const [partner, type, amount, fund, notes, ago] of [[1, 'profit_distribution', '1200.00', null, 'أرباح الربع الأول', 20],
      [2, 'capital_addition', '2000.00', 5, 'زيادة رأس المال', 12], [1, 'cash_withdrawal', '500.00', 4, 'مسحوبات شخصية', 5]]) {
      addMove(ctx, { partner, transaction_type: type, amount, fund, notes, created_at: day(ago) });
    }
  }
  return ctx.shop.partnerBook;
}

function addMove(ctx, b) {
  const bk = ctx.shop.partnerBook;
  const p = ctx.shop.partners.find((x) => String(x.id) === String(b.partner));
  const amount = SIGN[b.transaction_type] * milli(b.amount);
  const move = { id: bk.nextMove++, partner: p.id, partner_name: p.name, transaction_type: b.transaction_type, transaction_type_display: TYPE_TEXT[b.transaction_type],
    amount: text(amount), fund: b.fund ?? null, fund_name: b.fund ? fundName(ctx, b.fund) : null, notes: b.notes ?? '', is_cancelled: false,
    created_at: b.created_at ?? nowIso(ctx), client_uuid: b.client_uuid ?? null };
  bk.moves.push(move);
  move.balance_after = text(balanceOf(ctx, p));
  return move;
}

function fundName(ctx, id) {
  const f = ctx.shop.documents?.find?.('funds', id);
  return f?.fund_name ?? { 4: 'الخزنة الرئيسية', 5: 'البنك الإسلامي العربي — الحساب الجاري' }[id] ?? `صندوق ${id}`;
}

function balanceOf(ctx, p) {
  return ctx.shop.partnerBook.moves.filter((m) => m.partner === p.id && !m.is_cancelled).reduce((s, m) => s + Math.sign(Number(m.amount)) * milli(m.amount.replace('-', '')), p.opening);
}

const shown = (ctx, p) => { const { opening: _o, ...rest } = p; return { ...rest, current_balance: text(balanceOf(ctx, p)) }; };

function list(ctx) {
  allowed(ctx, 'partners.view', 'ليست لديك صلاحية عرض الشركاء.');
  book(ctx);
  return { body: ctx.shop.partners.map((p) => shown(ctx, p)) };
}

/** The checked fields of a partner's form; `creating` reads the opening balance. */
function fields(b, creating) {
  const name = String(b.name ?? '').trim();
  if (!name) throw new HttpError(400, { name: ['الرجاء إدخال اسم الشريك'] });
  const pct = String(b.profit_percentage ?? '0').trim();
  if (!/^\d+(\.\d+)?$/.test(pct) || Number(pct) > 100) throw new HttpError(400, { profit_percentage: ['نسبة الأرباح بين 0 و 100.'] });
  const out = { name, phone: b.phone ?? '', email: b.email ?? '', notes: b.notes ?? '', profit_percentage: Number(pct).toFixed(2), is_active: b.is_active !== false };
  if (creating || b.current_balance !== undefined) {
    const m = milli(String(b.current_balance ?? '0').replace(/^-/, ''));
    if (m === null) throw new HttpError(400, { current_balance: ['رصيد غير صالح.'] });
    out.balance = String(b.current_balance ?? '0').startsWith('-') ? -m : m;
  }
  return out;
}

function create(ctx) {
  allowed(ctx, 'partners.manage', 'ليست لديك صلاحية إدارة الشركاء.');
  const bk = book(ctx);
  const { balance, ...f } = fields(ctx.body ?? {}, true);
  const p = { id: bk.nextPartner++, ...f, opening: balance };
  ctx.shop.partners.push(p);
  return { status: 201, body: shown(ctx, p) };
}

function partnerOf(ctx) {
  const p = ctx.shop.partners.find((x) => String(x.id) === ctx.params[0]);
  if (!p) throw new HttpError(404, { detail: 'Not found.' });
  return p;
}

/** An edit; a balance sent back sets the balance as given (movements since it was read are undone). */
function update(ctx) {
  allowed(ctx, 'partners.manage', 'ليست لديك صلاحية إدارة الشركاء.');
  book(ctx);
  const p = partnerOf(ctx);
  const { balance, ...f } = fields(ctx.body ?? {}, false);
  Object.assign(p, f);
  if (balance !== undefined) p.opening += balance - balanceOf(ctx, p);
  return { body: shown(ctx, p) };
}

function one(ctx) {
  allowed(ctx, 'partners.view', 'ليست لديك صلاحية عرض الشركاء.');
  book(ctx);
  return { body: shown(ctx, partnerOf(ctx)) };
}

function moves(ctx) {
  allowed(ctx, 'partners.view', 'ليست لديك صلاحية عرض الشركاء.');
  const bk = book(ctx);
  const q = ctx.url.searchParams;
  const rows = bk.moves.filter((m) => !q.get('partner') || String(m.partner) === q.get('partner')).slice().reverse();
  const size = Math.min(Math.max(Number.parseInt(q.get('page_size'), 10) || 20, 1), 100);
  const page = Math.max(Number.parseInt(q.get('page'), 10) || 1, 1);
  const next = page * size < rows.length ? page + 1 : null;
  return { body: { count: rows.length, next: next && `?page=${next}`, previous: null, total_pages: Math.max(1, Math.ceil(rows.length / size)), results: rows.slice((page - 1) * size, page * size) } };
}

function createMove(ctx) {
  allowed(ctx, 'partners.transact', 'ليست لديك صلاحية تسجيل حركات الشركاء.');
  const bk = book(ctx);
  const b = ctx.body ?? {};
  const uuid = b.client_uuid ?? ctx.req.headers['x-offline-mutation-id'] ?? null;
  const again = uuid && bk.moves.find((m) => m.client_uuid === uuid);
  if (again) return { status: 201, body: again };
  const p = ctx.shop.partners.find((x) => String(x.id) === String(b.partner) && x.is_active !== false);
  if (!p) throw new HttpError(400, { partner: ['الرجاء اختيار الشريك'] });
  if (!SIGN[b.transaction_type]) throw new HttpError(400, { transaction_type: ['نوع الحركة غير معروف.'] });
  const m = milli(b.amount);
  if (!m) throw new HttpError(400, { amount: ['الرجاء إدخال مبلغ صحيح أكبر من الصفر'] });
  if ('fund' in b && (b.fund === null || b.fund === '')) throw new HttpError(400, { fund: ['صندوق غير صالح.'] });
  return { status: 201, body: addMove(ctx, { ...b, client_uuid: uuid }) };
}

function cancelMove(ctx) {
  allowed(ctx, 'partners.cancel', 'ليست لديك صلاحية إلغاء حركات الشركاء.');
  const bk = book(ctx);
  const m = bk.moves.find((x) => String(x.id) === ctx.params[0]);
  if (!m) throw new HttpError(404, { detail: 'Not found.' });
  if (m.is_cancelled) throw new HttpError(400, { error: 'الحركة ملغاة من قبل.' });
  m.is_cancelled = true;
  return { body: m };
}

module.exports = [
  ['GET', 'partners/', list],
  ['POST', 'partners/', create],
  ['GET', /^partners\/(\d+)\/$/, one],
  ['PUT', /^partners\/(\d+)\/$/, update],
  ['GET', 'partners/transactions/', moves],
  ['POST', 'partners/transactions/', createMove],
  ['POST', /^partners\/transactions\/(\d+)\/cancel\/$/, cancelMove],
];
