'use strict';

const crypto = require('node:crypto');
const { storeOf } = require('./jobs');
const { storedParty } = require('./party-common');

// The read-only statement link of a client or a supplier: one live link per
// party, kept on its record; a new one replaces the old, a revoke ends it.

const NAME_FIELD = { clients: 'client_name', suppliers: 'supplier_name' };

function state(ctx) {
  ctx.user();
  const link = storedParty(ctx, ctx.params[0], ctx.params[1]).portal_link;
  return { body: link ? { active: true, url: link.url } : { active: false, url: null } };
}

function issue(ctx) {
  ctx.user();
  const [collection, id] = ctx.params;
  const party = storedParty(ctx, collection, id);
  const token = crypto.randomBytes(12).toString('hex');
  const url = `http://${ctx.req.headers.host}/portal/${token}${ctx.body?.include_linked ? '?combined=1' : ''}`;
  const pin = String(crypto.randomInt(0, 10_000)).padStart(4, '0');
  storeOf(ctx).update(party, { portal_link: { url, pin } });
  const name = party[NAME_FIELD[collection]] ?? '';
  return {
    status: 201,
    body: { url, pin, whatsapp_text: `مرحباً ${name}، كشف حسابكم متاح عبر الرابط: ${url}\nالرمز: ${pin}`, message_suffix: `\nكشف الحساب: ${url} (الرمز ${pin})` },
  };
}

function revoke(ctx) {
  ctx.user();
  storeOf(ctx).update(storedParty(ctx, ctx.params[0], ctx.params[1]), { portal_link: null });
  return { body: { active: false } };
}

const PATH = /^(clients|suppliers)\/([^/]+)\/portal-link\/$/;

module.exports = [['GET', PATH, state], ['POST', PATH, issue], ['DELETE', PATH, revoke]];
