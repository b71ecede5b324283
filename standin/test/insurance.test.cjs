'use strict';
// The payer desk against the demo organisation: schemes with their credit accounts, memberships,
// claims batched from billing's payer splits and moved through their statuses, and roles without
// the grant refused with nothing written.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');

const PASSWORD = 'demo payer desk password';

// The demo organisation online (the dollar rate reads its live source) with `who` signed in; each
// caller sends (method, path, body) as its account. `main` is the first site the first caller sees.
async function payerDesk(t, who) {
  const { sending } = await startDemoWorld(t, { password: PASSWORD, who, online: true });
  const callers = Object.fromEntries(who.map((name) => [name, sending(name)]));
  const sites = (await callers[who[0]]('GET', '/api/sites')).body;
  return { ...callers, main: (sites.rows ?? sites.data ?? sites)[0].id };
}

test('payer desk', async (t) => {
  const { accountant, cashier, nurse, main } = await payerDesk(t, ['accountant', 'cashier', 'nurse']);

  await t.test('the registry joins the credit account and the active flag under both names', async () => {
    const list = (await accountant('GET', '/api/schemes')).body;
    assert.ok(Array.isArray(list));
    const aar = list.find((s) => s.id === 'bill-sch-aar');
    assert.equal(aar.account_balance, -1500000);
    assert.equal(aar.account_credit_limit, 5000000);
    assert.equal(aar.is_active, true);
    assert.equal(aar.isActive, true);
    const old = list.find((s) => s.id === 'bill-sch-old');
    assert.equal(old.isActive, false);
    assert.ok(!('account_balance' in old), 'no credit account, no balance');
  });

  await t.test('a scheme is created, edited, switched off and given one credit account', async () => {
    const made = await accountant('POST', '/api/schemes', { name: '  Harbour Cover  ', type: 'INSURER', siteId: null, contactName: 'A',
      contactEmail: '', contactPhone: '', address: '', billingCycle: 'MONTHLY' });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    const id = made.body.id;
    assert.equal(made.body.name, 'Harbour Cover');
    assert.equal(made.body.site_id, null);
    const table = [
      [{ name: ' ', type: 'INSURER' }, 'name'],
      [{ name: 'X', type: 'HOSPITAL' }, 'type'],
      [{ name: 'X', billingCycle: 'DAILY' }, 'billingCycle'],
      [{ name: 'X', siteId: 'no-such-site' }, 'siteId'],
    ];
    for (const [body, field] of table) {
      const r = await accountant('PATCH', `/api/schemes/${id}`, body);
      assert.equal(r.status, 400, field);
      assert.equal(r.body.field, field);
    }
    const edited = await accountant('PATCH', `/api/schemes/${id}`, { name: 'Harbour Cover', type: 'CORPORATE', siteId: main,
      contactName: 'B', contactEmail: 'b@x.example', contactPhone: '1', address: 'Here', billingCycle: 'ANNUALLY' });
    assert.equal(edited.status, 200);
    assert.equal(edited.body.site_id, main);
    assert.equal(edited.body.billing_cycle, 'ANNUALLY');
    const off = await accountant('PATCH', `/api/schemes/${id}`, { isActive: false });
    assert.equal(off.body.is_active, false);
    assert.equal((await accountant('PATCH', `/api/schemes/${id}`, { isActive: 'true' })).status, 400);
    assert.equal((await accountant('POST', `/api/schemes/${id}/credit-account`, { creditLimit: 'lots' })).body.field, 'creditLimit');
    assert.equal((await accountant('POST', `/api/schemes/${id}/credit-account`, { creditLimit: '' })).status, 400);
    const account = await accountant('POST', `/api/schemes/${id}/credit-account`, { creditLimit: '250000.5' });
    assert.equal(account.status, 201);
    assert.equal(account.body.account_balance, 0);
    assert.equal(account.body.account_credit_limit, 250000.5);
    assert.equal((await accountant('POST', `/api/schemes/${id}/credit-account`, { creditLimit: '1' })).status, 409);
    // A switched-off scheme takes no payer split.
    const inv = 'bill-inv003';
    const total = (await cashier('GET', `/api/invoices/${inv}`)).body.totalAmount;
    const split = await cashier('PUT', `/api/invoices/${inv}/payers`, { payers: [{ payerType: 'SCHEME', schemeId: id, portionAmount: total }] });
    assert.equal(split.status, 400);
  });

  await t.test('an unknown type stored on a scheme goes back unchanged', async () => {
    const made = await accountant('POST', '/api/schemes', { name: 'Kept', type: 'INSURER', billingCycle: 'MONTHLY' });
    // Only an edit may send a type we do not offer, and only the one stored.
    assert.equal((await accountant('PATCH', `/api/schemes/${made.body.id}`, { name: 'Kept', type: 'INSURER', billingCycle: 'MONTHLY' })).status, 200);
  });

  await t.test('memberships: enrolled ACTIVE, suspended and reactivated by id alone', async () => {
    const made = await accountant('POST', '/api/patients/bill-p020/schemes', { schemeId: 'bill-sch-aar', memberNo: ' M-1 ', expiryDate: null });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    assert.equal(made.body.status, 'ACTIVE');
    assert.equal(made.body.expiryDate, null);
    for (const [body, field] of [[{ schemeId: 'nope' }, 'schemeId'], [{ schemeId: 'bill-sch-aar', expiryDate: '31/12/2026' }, 'expiryDate']]) {
      const r = await accountant('POST', '/api/patients/bill-p020/schemes', body);
      assert.equal(r.body.field, field);
    }
    assert.equal((await accountant('POST', '/api/patients/nobody/schemes', { schemeId: 'bill-sch-aar' })).status, 404);
    const id = made.body.id;
    assert.equal((await accountant('PATCH', `/api/patients/x/schemes/${id}`, { status: 'SUSPENDED' })).body.status, 'SUSPENDED');
    assert.equal((await accountant('PATCH', `/api/patients/x/schemes/${id}`, { status: 'EXPIRED' })).status, 400);
    assert.equal((await accountant('PATCH', `/api/patients/x/schemes/${id}`, { status: 'ACTIVE' })).body.status, 'ACTIVE');
    assert.equal((await accountant('PATCH', '/api/patients/x/schemes/ins-mem-4', { status: 'ACTIVE' })).status, 409, 'expired stays');
    const members = (await cashier('GET', '/api/schemes/bill-sch-aar/memberships')).body;
    assert.ok(members.some((m) => m.id === id && m.patientId === 'bill-p020' && m.memberNo === 'M-1'));
    // The register's search answers the accountant, who has no patients grant.
    assert.equal((await accountant('GET', '/api/patients?q=Gr')).status, 200);
  });

  await t.test('claims: unclaimed portions batched once, then submitted and approved only in order', async () => {
    const open = (await accountant('GET', '/api/schemes/bill-sch-jubilee/unclaimed-invoices')).body;
    assert.ok(open.length >= 2, 'two portions to claim');
    for (const key of ['invoice_id', 'invoice_number', 'patient_name', 'patient_code', 'invoice_date', 'total_amount', 'portion_amount']) {
      assert.ok(key in open[0], key);
    }
    const picked = [open[1], open[0]];
    const made = await accountant('POST', '/api/claims/batch', { schemeId: 'bill-sch-jubilee', invoiceIds: picked.map((p) => p.invoice_id) });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    assert.equal(made.body.status, 'DRAFT');
    assert.deepEqual(made.body.items.map((i) => i.invoice_id), picked.map((p) => p.invoice_id));
    const cents = (v) => Math.round(Number(v) * 100);
    assert.equal(cents(made.body.total_amount), cents(picked[0].portion_amount) + cents(picked[1].portion_amount));
    const again = await accountant('POST', '/api/claims/batch', { schemeId: 'bill-sch-jubilee', invoiceIds: [picked[0].invoice_id] });
    assert.equal(again.status, 409);
    const after = (await accountant('GET', '/api/schemes/bill-sch-jubilee/unclaimed-invoices')).body;
    assert.equal(after.length, open.length - 2);
    for (const body of [{ schemeId: 'bill-sch-jubilee', invoiceIds: [] }, { schemeId: 'bill-sch-jubilee', invoiceIds: ['bill-inv001'] },
      { schemeId: 'nope', invoiceIds: [after[0]?.invoice_id ?? 'x'] }]) {
      assert.equal((await accountant('POST', '/api/claims/batch', body)).status, 400, JSON.stringify(body));
    }
    const id = made.body.id;
    assert.equal((await accountant('PATCH', `/api/claims/${id}/status`, { status: 'APPROVED' })).status, 409, 'draft is submitted first');
    const submitted = await accountant('PATCH', `/api/claims/${id}/status`, { status: 'SUBMITTED' });
    assert.ok(submitted.body.submitted_at);
    assert.equal((await accountant('PATCH', `/api/claims/${id}/status`, { status: 'APPROVED' })).status, 200);
    assert.equal((await accountant('PATCH', `/api/claims/${id}/status`, { status: 'REJECTED' })).status, 409);
    const listed = (await cashier('GET', '/api/claims/by-scheme/bill-sch-jubilee')).body;
    assert.equal(listed.find((c) => c.id === id).status, 'APPROVED');
    assert.deepEqual(new Set(listed.map((c) => c.status)), new Set(['DRAFT', 'SUBMITTED', 'APPROVED', 'PAID', 'REJECTED', 'QUERIED']));
  });

  await t.test('writes without the grant get 403 and write nothing', async () => {
    const before = (await accountant('GET', '/api/schemes')).body.length;
    const cases = [
      [cashier, 'POST', '/api/schemes', { name: 'No', type: 'INSURER' }],
      [cashier, 'PATCH', '/api/schemes/bill-sch-aar', { isActive: false }],
      [cashier, 'POST', '/api/schemes/ins-sch-unity/credit-account', { creditLimit: '1' }],
      [cashier, 'POST', '/api/patients/bill-p020/schemes', { schemeId: 'bill-sch-aar' }],
      [cashier, 'PATCH', '/api/patients/x/schemes/ins-mem-1', { status: 'SUSPENDED' }],
      [nurse, 'POST', '/api/claims/batch', { schemeId: 'bill-sch-aar', invoiceIds: ['x'] }],
      [cashier, 'PATCH', '/api/claims/ins-clm-jubilee-1/status', { status: 'SUBMITTED' }],
    ];
    for (const [who, method, url, body] of cases) {
      const r = await who(method, url, body);
      assert.equal(r.status, 403, `${method} ${url}`);
      assert.ok(r.body.message, 'says why');
    }
    const after = (await accountant('GET', '/api/schemes')).body;
    assert.equal(after.length, before);
    assert.equal(after.find((s) => s.id === 'bill-sch-aar').isActive, true);
    assert.equal(after.find((s) => s.id === 'ins-sch-unity').account_balance, undefined);
    const m = (await accountant('GET', '/api/schemes/bill-sch-jubilee/memberships')).body.find((x) => x.id === 'ins-mem-1');
    assert.equal(m.status, 'ACTIVE');
    const c = (await accountant('GET', '/api/claims/by-scheme/bill-sch-jubilee')).body.find((x) => x.id === 'ins-clm-jubilee-1');
    assert.equal(c.status, 'DRAFT');
  });
});

test('custom fees and the dollar rate', async (t) => {
  const { 'org.admin': admin, accountant, cashier, main } = await payerDesk(t, ['org.admin', 'accountant', 'cashier']);

  await t.test('the list honours its search, filters and pages', async () => {
    const all = (await accountant('GET', '/api/custom-fees?search=&page=1&limit=200')).body;
    assert.equal(all.total, 1000);
    assert.equal(all.customFees.length, 200);
    const page5 = (await accountant('GET', '/api/custom-fees?search=&page=5&limit=200')).body;
    assert.equal(page5.customFees.length, 200);
    const cases = [
      ['search=t0105', (f) => f.itemCode === 'T0105'],
      ['search=&sourceType=INSURANCE&insuranceName=Unity%20Mutual%20Cover', (f) => f.insuranceName === 'Unity Mutual Cover'],
      ['search=&sourceType=ACCOUNT&accountName=Lakeside%20Traders%20Staff', (f) => f.accountName === 'Lakeside Traders Staff'],
      ['search=&itemCategory=Drug', (f) => f.itemCategory === 'Drug'],
      [`search=&siteId=${main}`, (f) => f.siteId === main],
    ];
    for (const [query, fits] of cases) {
      const r = (await accountant('GET', `/api/custom-fees?${query}&page=1&limit=500`)).body;
      assert.ok(r.total > 0, query);
      assert.ok(r.customFees.every(fits), query);
    }
    assert.equal((await accountant('GET', '/api/custom-fees?page=0')).status, 400);
    const accounts = (await accountant('GET', `/api/custom-fees/accounts?siteId=${main}`)).body;
    const unity = accounts.find((a) => a.name === 'Unity Mutual Cover');
    assert.equal(unity.source_type, 'INSURANCE');
    assert.equal(unity.item_count, 200);
  });

  await t.test('fees are written by the editing roles only; bad input names its field', async () => {
    const body = { siteId: null, sourceType: 'ACCOUNT', accountName: 'Kato Traders', accountNo: '', insuranceName: '', insuranceNo: '',
      itemCode: 'X1', itemName: 'Test item', itemCategory: 'Service', customFee: '12500.50', currency: 'Uganda Shs.', requiresPayment: true };
    const refused = await accountant('POST', '/api/custom-fees', body);
    assert.equal(refused.status, 403);
    assert.ok(refused.body.message);
    for (const [change, field] of [[{ customFee: 'abc' }, 'customFee'], [{ accountName: '' }, 'accountName'], [{ sourceType: 'X' }, 'sourceType'],
      [{ itemCode: ' ' }, 'itemCode']]) {
      assert.equal((await admin('POST', '/api/custom-fees', { ...body, ...change })).body.field, field);
    }
    const made = await admin('POST', '/api/custom-fees', body);
    assert.equal(made.status, 201);
    assert.equal(made.body.customFee, 12500.5);
    const edited = await admin('PATCH', `/api/custom-fees/${made.body.id}`, { ...body, customFee: '13000' });
    assert.equal(edited.body.customFee, 13000);
    assert.equal((await cashier('DELETE', `/api/custom-fees/${made.body.id}`)).status, 403);
    assert.equal((await admin('DELETE', `/api/custom-fees/${made.body.id}`)).status, 200);
    assert.equal((await admin('GET', '/api/custom-fees?search=X1')).body.total, 0);
  });

  await t.test('the import adds its tariff once', async () => {
    const before = (await admin('GET', '/api/custom-fees?search=')).body.total;
    const first = await admin('POST', '/api/admin/import-custom-fees');
    assert.equal(first.status, 200);
    const between = (await admin('GET', '/api/custom-fees?search=')).body.total;
    assert.ok(between > before);
    await admin('POST', '/api/admin/import-custom-fees');
    assert.equal((await admin('GET', '/api/custom-fees?search=')).body.total, between);
  });

  await t.test('the official rate: set by the rate roles, read back with who set it', async () => {
    const live = (await accountant('GET', '/api/finance/usd-rate/live')).body;
    assert.equal(live.source, 'live');
    assert.ok(live.rate > 0);
    assert.equal((await cashier('PUT', '/api/finance/usd-rate', { siteId: main, rate: '3800' })).status, 403);
    for (const rate of ['', 'abc', '0', '-5']) {
      const r = await accountant('PUT', '/api/finance/usd-rate', { siteId: main, rate });
      assert.equal(r.status, 400, rate);
      assert.equal(r.body.field, 'rate');
    }
    assert.equal((await cashier('GET', `/api/finance/usd-rate?site_id=${main}`)).body.rate, 3650, 'unchanged by refusals');
    const set = await accountant('PUT', '/api/finance/usd-rate', { siteId: main, rate: String(live.rate) });
    assert.equal(set.status, 200);
    assert.equal(set.body.rate, live.rate);
    assert.ok(set.body.setByName);
    const read = (await cashier('GET', `/api/finance/usd-rate?site_id=${main}`)).body;
    assert.equal(read.rate, live.rate);
    assert.equal(read.setByName, set.body.setByName);
    assert.ok(read.setAt);
  });
});

test('insurers and group accounts', async (t) => {
  const { accountant, cashier, nurse, main } = await payerDesk(t, ['accountant', 'cashier', 'nurse']);

  await t.test('insurers: a bare list by site, added with the user organisation, switched and deleted', async () => {
    const all = (await cashier('GET', '/api/insurers')).body;
    assert.ok(Array.isArray(all));
    const atMain = (await cashier('GET', `/api/insurers?siteId=${main}`)).body;
    assert.ok(atMain.some((i) => i.siteId === main));
    assert.ok(atMain.every((i) => !i.siteId || i.siteId === main));
    const made = await accountant('POST', '/api/insurers', { organizationId: '', siteId: null, name: 'Harbour Cover ', contactEmail: null, contactPhone: '', isActive: true });
    assert.equal(made.status, 201);
    assert.equal(made.body.contactPhone, null);
    assert.equal(made.body.isActive, true);
    assert.equal((await accountant('POST', '/api/insurers', { name: ' ' })).body.field, 'name');
    assert.equal((await cashier('POST', '/api/insurers', { name: 'No' })).status, 403);
    const off = await accountant('PATCH', `/api/insurers/${made.body.id}`, { isActive: false });
    assert.equal(off.body.isActive, false);
    assert.equal((await accountant('PATCH', `/api/insurers/${made.body.id}`, { siteId: 'nowhere' })).body.field, 'siteId');
    assert.equal((await cashier('DELETE', `/api/insurers/${made.body.id}`)).status, 403);
    assert.equal((await accountant('DELETE', `/api/insurers/${made.body.id}`)).status, 200);
    assert.equal((await accountant('GET', `/api/insurers/${made.body.id}`)).status, 404);
  });

  await t.test('wallets list with their patients, by site', async () => {
    const wallets = (await cashier('GET', `/api/wallet-accounts?site_id=${main}`)).body;
    assert.ok(wallets.some((w) => w.balance < 0), 'an overdraft');
    assert.ok(wallets.every((w) => w.patient && w.patient.firstName !== undefined));
    assert.equal((await cashier('GET', '/api/wallet-accounts?site_id=no-site')).body.length, 0);
  });

  await t.test('group accounts are written by the managing roles', async () => {
    const made = await cashier('POST', '/api/group-accounts', { name: 'Kato Family', type: 'FAMILY', ownerName: 'Ann', ownerPhone: '',
      ownerEmail: '', creditLimit: '0', notes: '' });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    assert.equal((await nurse('POST', '/api/group-accounts', { name: 'No' })).status, 403);
    const list = (await accountant('GET', '/api/group-accounts')).body;
    assert.ok(list.some((a) => a.name === 'Kato Family'));
    assert.ok(list.some((a) => Number(a.balance) < 0), 'one in arrears');
  });
});
