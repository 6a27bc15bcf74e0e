'use strict';

const { storeOf } = require('./jobs');

// The medical insurance companies a pharmacy sells to, with their policies
// inside, as the till reads them. A company's balance is carried by a
// client account of its own.

const COMPANIES = [
  {
    id: 1, name: 'شركة التأمين الوطنية', code: 'NIC', is_active: true, client: 50, client_name: 'شركة التأمين الوطنية (ذمم)',
    policies: [
      { id: 11, company: 1, policy_name: 'الفئة الذهبية', co_pay_percentage: '20.00', max_coverage_amount: '60.00', requires_pre_approval: false, is_active: true },
      { id: 12, company: 1, policy_name: 'الفئة الفضية', co_pay_percentage: '30.00', max_coverage_amount: null, requires_pre_approval: true, is_active: true },
    ],
  },
  { id: 2, name: 'تأمين المستقبل', code: 'FUT', is_active: false, client: 51, client_name: 'تأمين المستقبل', policies: [] },
  {
    id: 3, name: 'ميدكير', code: 'MED', is_active: true, client: null, client_name: '',
    policies: [{ id: 31, company: 3, policy_name: 'عامة', co_pay_percentage: '10.00', max_coverage_amount: null, requires_pre_approval: false, is_active: true }],
  },
];

function companies(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  // The companies' accounts, kept out of the change log as the seed is.
  if (!store.find('clients', 50)) store.seed('clients', [{ id: 50, client_name: 'شركة التأمين الوطنية (ذمم)', phone: '', opening_balance: '0.00' }]);
  const list = structuredClone(COMPANIES);
  return { body: ctx.url.searchParams.get('pagination') === 'false' ? list : { count: list.length, next: null, previous: null, results: list } };
}

module.exports = [['GET', 'pharmacy/insurance-companies/', companies]];
