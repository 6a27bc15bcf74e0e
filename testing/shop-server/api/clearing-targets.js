'use strict';

const jobs = require('./jobs');

// The suppliers a client's payment to a supplier may settle a sale with:
// those turned on for clearing when the shop's scope is "selected", else
// every active supplier; each with its balance and accounts.

const listSuppliers = jobs.find(([m, p]) => m === 'GET' && p === 'suppliers/')[2];

function clearingTargets(ctx) {
  const reply = listSuppliers(ctx);
  const rows = Array.isArray(reply.body) ? reply.body : (reply.body?.results ?? []);
  const selected = ctx.shop.settings.clearing_supplier_scope === 'selected';
  const targets = rows
    .filter((s) => s.is_active !== false && (!selected || s.allow_clearing === true))
    .map((s) => ({
      id: s.id, serial: s.serial ?? `SUP-${String(s.id).padStart(4, '0')}`, supplier_name: s.supplier_name, balance: s.balance,
      allow_clearing: s.allow_clearing === true, bank_accounts: s.bank_accounts ?? [], default_bank_account: s.default_bank_account ?? null,
    }));
  return { body: targets };
}

module.exports = [['GET', 'suppliers/clearing-targets/', clearingTargets]];
