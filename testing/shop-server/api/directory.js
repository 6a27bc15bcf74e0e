'use strict';

const { HttpError } = require('../http-util');

/**
 * The platform's shop directory: a short name to the shop's host. It answers
 * on any host (it is the platform's service, not a shop's); a fixture entry
 * names one of this server's shops, whose host gets this server's port, or
 * gives a host of its own.
 */
function lookup(ctx) {
  const slug = (ctx.url.searchParams.get('slug') ?? '').trim().toLowerCase();
  if (slug === '') throw new HttpError(400, { detail: 'أدخل معرّف المحل.' });
  const entry = ctx.server.registry.directory.find((e) => e.slug === slug);
  if (!entry) throw new HttpError(404, {});
  const shop = entry.shop ? ctx.server.registry.bySlug(entry.shop) : null;
  return {
    body: {
      host: shop ? `${shop.hostnames[0]}:${ctx.server.port}` : entry.host,
      name: entry.name ?? shop?.settings.name ?? '',
      logo_url: entry.logo_url ?? shop?.settings.logo ?? null,
      is_active: entry.is_active ?? true,
    },
  };
}

module.exports = [['GET', 'leads/shop/', lookup]];
