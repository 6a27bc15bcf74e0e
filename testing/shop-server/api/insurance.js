'use strict';

const { HttpError } = require('../http-util');
const { storeOf } = require('./jobs');

// The medical insurance companies a pharmacy sells to, with their policies
// inside, as the till reads them, and the claims the till's insured sales
// raise. A company's balance is carried by a client account of its own;
// settling claims records a receipt on that account for what was received
// and writes off the rest as the receipt's discount.

const COMPANIES = [
  {
    id: 1, name: 'شركة التأمين الوطنية', code: 'NIC', phone: '022987654', email: '', discount_percentage: '0.00', is_active: true, notes: '', client: 50, client_name: 'شركة التأمين الوطنية (ذمم)',
    policies: [
      { id: 11, company: 1, policy_name: 'الفئة الذهبية', co_pay_percentage: '20.00', max_coverage_amount: '60.00', requires_pre_approval: false, is_active: true },
      { id: 12, company: 1, policy_name: 'الفئة الفضية', co_pay_percentage: '30.00', max_coverage_amount: null, requires_pre_approval: true, is_active: true },
    ],
  },
  { id: 2, name: 'تأمين المستقبل', code: 'FUT', phone: '', email: '', discount_percentage: '0.00', is_active: false, notes: '', client: 51, client_name: 'تأمين المستقبل', policies: [] },
  {
    id: 3, name: 'ميدكير', code: 'MED', phone: '', email: '', discount_percentage: '0.00', is_active: true, notes: '', client: null, client_name: '',
    policies: [{ id: 31, company: 3, policy_name: 'عامة', co_pay_percentage: '10.00', max_coverage_amount: null, requires_pre_approval: false, is_active: true }],
  },
];
// Claims of sales made before the demo opened: two pending (150.00 together) and one paid.
const SEEDED_CLAIMS = [
  { company: 1, policy: 11, patient_name: 'سامر يوسف', card_number: 'NIC-1001', claim_date: '2026-12-10', total_amount: '125.00', patient_share: '25.00', insurance_share: '100.00', claim_status: 'pending' },
  { company: 1, policy: 12, patient_name: 'هالة درويش', card_number: 'NIC-1002', claim_date: '2026-12-12', total_amount: '71.43', patient_share: '21.43', insurance_share: '50.00', claim_status: 'pending' },
  { company: 1, policy: 11, patient_name: 'ماجد سالم', card_number: 'NIC-0999', claim_date: '2026-11-28', total_amount: '40.00', patient_share: '8.00', insurance_share: '32.00', claim_status: 'paid' },
];
const STATUSES = { pending: 'قيد الانتظار', approved: 'معتمدة', rejected: 'مرفوضة', paid: 'مسددة', cancelled: 'ملغاة' };
const OPEN = new Set(['pending', 'approved', 'rejected']);
const COMPANY_FIELDS = ['name', 'code', 'phone', 'email', 'discount_percentage', 'is_active', 'notes'];
const POLICY_FIELDS = ['policy_name', 'co_pay_percentage', 'max_coverage_amount', 'requires_pre_approval', 'is_active'];

const str = (v) => String(v ?? '').trim();
const milli = (v) => Math.round(Number(v ?? 0) * 1000);
const text2 = (m) => (m / 1000).toFixed(2);
// Exact thousandths of a decimal text, or null.
const exactMilli = (v) => {
  const m = /^(-?)(\d+)(?:\.(\d{1,3}))?$/.exec(str(v));
  return m ? (m[1] ? -1 : 1) * (Number(m[2]) * 1000 + Number((m[3] ?? '').padEnd(3, '0'))) : null;
};

/** The shop's insurance data, made once from the seed. */
function stateOf(ctx) {
  if (ctx.shop.insurance) return ctx.shop.insurance;
  const store = storeOf(ctx);
  // The companies' accounts, kept out of the change log as the seed is.
  if (!store.find('clients', 50)) store.seed('clients', [{ id: 50, client_name: 'شركة التأمين الوطنية (ذمم)', phone: '', opening_balance: '150.00' }]);
  const companies = structuredClone(COMPANIES);
  const claims = SEEDED_CLAIMS.map((c, i) => ({ id: 700 + i, sale: null, rejection_reason: '', ...c }));
  ctx.shop.insurance = { companies, claims, claimOfSale: new Map(), nextId: 900 };
  return ctx.shop.insurance;
}

const findCompany = (state, id) => state.companies.find((c) => String(c.id) === String(id));

/** A claim for every insured sale not yet claimed: the company's share is the sale's amount on credit. */
function claimSales(ctx) {
  const state = stateOf(ctx);
  for (const sale of storeOf(ctx).list('sales')) {
    const claim = sale.insurance_claim;
    if (!claim || state.claimOfSale.has(String(sale.id))) continue;
    const company = state.companies.find((c) => (c.policies ?? []).some((p) => String(p.id) === String(claim.policy_id)));
    if (!company) continue;
    const credit = (sale.payments ?? []).filter((p) => p.method === 'credit').reduce((sum, p) => sum + milli(p.amount), 0);
    const row = {
      id: state.nextId++, company: company.id, policy: claim.policy_id, sale: sale.id, patient_name: claim.patient_name ?? sale.purchaser ?? '', card_number: claim.card_number ?? '',
      claim_date: String(sale.created_at ?? '').slice(0, 10), total_amount: text2(milli(sale.amount)), patient_share: text2(milli(claim.patient_share)), insurance_share: text2(credit),
      claim_status: sale.is_cancelled ? 'cancelled' : 'pending', rejection_reason: '',
    };
    state.claims.push(row);
    state.claimOfSale.set(String(sale.id), row.id);
  }
  return state.claims;
}

function claimView(state, c) {
  const company = findCompany(state, c.company);
  const policy = company?.policies?.find((p) => String(p.id) === String(c.policy));
  return { ...c, company_name: company?.name ?? '', policy_name: policy?.policy_name ?? '', claim_status_display: STATUSES[c.claim_status] ?? c.claim_status };
}

function companyView(ctx, c) {
  const state = stateOf(ctx);
  const open = claimSales(ctx).filter((k) => String(k.company) === String(c.id) && OPEN.has(k.claim_status)).reduce((s, k) => s + milli(k.insurance_share), 0);
  const balances = storeOf(ctx).balances().clients;
  return {
    ...structuredClone(c), policies: (c.policies ?? []).map((p) => ({ ...p, company_name: c.name })),
    client_balance: c.client === null || c.client === undefined ? '0.00' : balances[String(c.client)] ?? '0.00', open_claims_total: text2(open),
  };
}

const listAnswer = (ctx, list) => ({ body: ctx.url.searchParams.get('pagination') === 'false' ? list : { count: list.length, next: null, previous: null, results: list } });

function companies(ctx) {
  ctx.user();
  return listAnswer(ctx, stateOf(ctx).companies.map((c) => companyView(ctx, c)));
}

/** The company's own fields from a body: what the list adds (policies, client, balances) is never taken. */
function companyFields(body, current) {
  const fields = {};
  for (const f of COMPANY_FIELDS) if (body[f] !== undefined) fields[f] = body[f];
  if ((fields.name !== undefined || !current) && str(fields.name) === '') throw new HttpError(400, { name: ['اسم الشركة مطلوب.'] });
  if (fields.discount_percentage !== undefined && fields.discount_percentage !== null && fields.discount_percentage !== '') {
    const d = Number(fields.discount_percentage);
    if (!Number.isFinite(d) || d < 0 || d > 100) throw new HttpError(400, { discount_percentage: ['نسبة الخصم بين 0 و100.'] });
  }
  return fields;
}

/** A company saved without an account gets one, so that the till can sell to it. */
function withAccount(ctx, company) {
  if (company.client !== null && company.client !== undefined && company.client !== '') return;
  const client = storeOf(ctx).insert('clients', { client_name: `${company.name} (ذمم)`, phone: company.phone ?? '', opening_balance: '0.00', is_active: true });
  company.client = client.id;
  company.client_name = client.client_name;
}

function createCompany(ctx) {
  ctx.user();
  const state = stateOf(ctx);
  const company = { id: state.nextId++, code: '', phone: '', email: '', discount_percentage: '0.00', is_active: true, notes: '', client: null, client_name: '', policies: [], ...companyFields(ctx.body ?? {}, null) };
  withAccount(ctx, company);
  state.companies.push(company);
  return { status: 201, body: companyView(ctx, company) };
}

function companyTarget(ctx) {
  const company = findCompany(stateOf(ctx), ctx.params[0]);
  if (!company) throw new HttpError(404, { detail: 'Not found.' });
  return company;
}

function editCompany(ctx) {
  ctx.user();
  const company = companyTarget(ctx);
  Object.assign(company, companyFields(ctx.body ?? {}, company));
  withAccount(ctx, company);
  return { body: companyView(ctx, company) };
}

function removeCompany(ctx) {
  ctx.user();
  const state = stateOf(ctx);
  const company = companyTarget(ctx);
  if (claimSales(ctx).some((k) => String(k.company) === String(company.id) && OPEN.has(k.claim_status))) {
    throw new HttpError(400, { detail: 'للشركة مطالبات مفتوحة — سوّها أو ألغها قبل الحذف.' });
  }
  state.companies.splice(state.companies.indexOf(company), 1);
  return { status: 204, body: Buffer.alloc(0) };
}

function policyFields(body, current) {
  const fields = {};
  for (const f of POLICY_FIELDS) if (body[f] !== undefined) fields[f] = body[f];
  if ((fields.policy_name !== undefined || !current) && str(fields.policy_name) === '') throw new HttpError(400, { policy_name: ['اسم الفئة مطلوب.'] });
  if (fields.co_pay_percentage !== undefined) {
    const p = exactMilli(fields.co_pay_percentage);
    if (p === null || p < 0 || p > 100_000) throw new HttpError(400, { co_pay_percentage: ['نسبة تحمّل المريض بين 0 و100.'] });
    fields.co_pay_percentage = text2(p);
  }
  if (fields.max_coverage_amount !== undefined && fields.max_coverage_amount !== null) {
    const m = exactMilli(fields.max_coverage_amount);
    if (m === null || m < 0) throw new HttpError(400, { max_coverage_amount: ['سقف التغطية غير صالح.'] });
    fields.max_coverage_amount = text2(m);
  }
  return fields;
}

const allPolicies = (state) => state.companies.flatMap((c) => (c.policies ?? []).map((p) => ({ ...p, company_name: c.name })));

function policies(ctx) {
  ctx.user();
  const company = ctx.url.searchParams.get('company_id');
  return listAnswer(ctx, allPolicies(stateOf(ctx)).filter((p) => !company || String(p.company) === company));
}

function createPolicy(ctx) {
  ctx.user();
  const state = stateOf(ctx);
  const company = findCompany(state, ctx.body?.company);
  if (!company) throw new HttpError(400, { company: ['اختر الشركة.'] });
  const policy = { id: state.nextId++, company: company.id, co_pay_percentage: '10.00', max_coverage_amount: null, requires_pre_approval: false, is_active: true, ...policyFields(ctx.body ?? {}, null) };
  company.policies = [...(company.policies ?? []), policy];
  return { status: 201, body: { ...policy, company_name: company.name } };
}

function policyTarget(ctx) {
  for (const company of stateOf(ctx).companies) {
    const policy = (company.policies ?? []).find((p) => String(p.id) === String(ctx.params[0]));
    if (policy) return { company, policy };
  }
  throw new HttpError(404, { detail: 'Not found.' });
}

function editPolicy(ctx) {
  ctx.user();
  const { company, policy } = policyTarget(ctx);
  Object.assign(policy, policyFields(ctx.body ?? {}, policy));
  return { body: { ...policy, company_name: company.name } };
}

function removePolicy(ctx) {
  ctx.user();
  const { company, policy } = policyTarget(ctx);
  company.policies = company.policies.filter((p) => p !== policy);
  return { status: 204, body: Buffer.alloc(0) };
}

function claims(ctx) {
  ctx.user();
  const state = stateOf(ctx);
  const statuses = str(ctx.url.searchParams.get('status')).split(',').map(str).filter(Boolean);
  const company = ctx.url.searchParams.get('company_id');
  const rows = claimSales(ctx)
    .filter((c) => (!statuses.length || statuses.includes(c.claim_status)) && (!company || String(c.company) === company))
    .sort((a, b) => String(b.claim_date).localeCompare(String(a.claim_date)) || b.id - a.id)
    .map((c) => claimView(state, c));
  const size = Math.max(1, Math.min(500, Number(ctx.url.searchParams.get('page_size')) || 100));
  return { body: { count: rows.length, next: null, previous: null, results: rows.slice(0, size) } };
}

function editClaim(ctx) {
  ctx.user();
  const state = stateOf(ctx);
  const claim = claimSales(ctx).find((c) => String(c.id) === String(ctx.params[0]));
  if (!claim) throw new HttpError(404, { detail: 'Not found.' });
  const status = ctx.body?.claim_status;
  if (status !== undefined) {
    if (!['pending', 'approved', 'rejected'].includes(status)) throw new HttpError(400, { claim_status: ['حالة غير مسموحة.'] });
    if (!OPEN.has(claim.claim_status)) throw new HttpError(400, { claim_status: [`المطالبة ${STATUSES[claim.claim_status]} ولا تُعدَّل.`] });
    if (status === 'rejected' && !str(ctx.body.rejection_reason)) throw new HttpError(400, { rejection_reason: ['سبب الرفض مطلوب.'] });
    claim.claim_status = status;
    claim.rejection_reason = status === 'rejected' ? str(ctx.body.rejection_reason) : '';
  }
  return { body: claimView(state, claim) };
}

/** Settles open claims of one company: a receipt for what came in, the rest written off as its discount. */
function settle(ctx) {
  ctx.user();
  const state = stateOf(ctx);
  const company = companyTarget(ctx);
  const body = ctx.body ?? {};
  const ids = Array.isArray(body.claims) ? body.claims.map(String) : [];
  if (!ids.length) throw new HttpError(400, { claims: ['حدّد المطالبات.'] });
  const chosen = claimSales(ctx).filter((c) => ids.includes(String(c.id)));
  if (chosen.length !== new Set(ids).size) throw new HttpError(400, { claims: ['مطالبة غير موجودة.'] });
  if (chosen.some((c) => String(c.company) !== String(company.id))) throw new HttpError(400, { claims: ['حدّد مطالبات شركة واحدة للتسوية.'] });
  if (chosen.some((c) => !OPEN.has(c.claim_status))) throw new HttpError(400, { claims: ['مطالبة مسددة أو ملغاة لا تُسوّى.'] });
  const total = chosen.reduce((s, c) => s + milli(c.insurance_share), 0);
  const received = exactMilli(body.received_amount);
  if (received === null || received < 0 || received > total) throw new HttpError(400, { received_amount: ['المقبوض بين صفر ومجموع المطالبات المحددة.'] });
  const store = storeOf(ctx);
  if (received > 0 && !store.find('funds', body.fund)) throw new HttpError(400, { fund: ['اختر الصندوق الذي دخله المبلغ.'] });
  const written = total - received;
  let voucher = null;
  if (company.client !== null && company.client !== undefined) {
    voucher = store.insert('payments', {
      client: company.client, transaction_type: 'receipt', amount: text2(received), discount: text2(written), fund: received > 0 ? body.fund : null,
      payment_method: body.payment_method ?? 'bank_transfer', reference: str(body.reference), notes: str(body.notes) || `تسوية مطالبات ${company.name}`,
      payment_date: new Date(ctx.server.clock.now()).toISOString(),
    });
  }
  for (const c of chosen) c.claim_status = 'paid';
  return { body: { company: companyView(ctx, company), received_amount: text2(received), written_off: text2(written), voucher: voucher && { id: voucher.id } } };
}

const one = (prefix, suffix = '') => new RegExp(`^pharmacy\\/${prefix}\\/([^/]+)/${suffix}$`);

module.exports = [
  ['GET', 'pharmacy/insurance-companies/', companies],
  ['POST', 'pharmacy/insurance-companies/', createCompany],
  ['PATCH', one('insurance-companies'), editCompany],
  ['DELETE', one('insurance-companies'), removeCompany],
  ['POST', one('insurance-companies', 'settle/'), settle],
  ['GET', 'pharmacy/insurance-policies/', policies],
  ['POST', 'pharmacy/insurance-policies/', createPolicy],
  ['PATCH', one('insurance-policies'), editPolicy],
  ['DELETE', one('insurance-policies'), removePolicy],
  ['GET', 'pharmacy/insurance-claims/', claims],
  ['PATCH', one('insurance-claims'), editClaim],
];
