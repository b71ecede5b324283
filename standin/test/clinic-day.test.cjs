'use strict';
// A simulated clinic day: random sequences of every area's writes, each sent over HTTP by a role
// that may make it, against the seeded demo. After every step every area's rules must hold and the
// reply must be a 2xx or a 4xx that says why, never a 5xx. Some writes are sent twice under one
// Idempotency-Key (the second reply must be the first), some two at a time.
//
// A failure shrinks to the shortest sequence and prints the seed and path that replay it:
//   CLINIC_DAY_SEED=<seed> CLINIC_DAY_PATH=<path> node --test test/clinic-day.test.cjs
// CLINIC_DAY_RUNS=<n> plays more days than CI does.

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const fc = require('fast-check');
const Database = require('better-sqlite3');
const { api, launchAgent, newWrapKey } = require('../testkit/harness.cjs');
const { seedDemo } = require('../testkit/world.cjs');
const { SMALL_PDF, form } = require('../testkit/forms.cjs');
const { checkDataFolder, describeBroken } = require('../backend/rules.cjs');
const { codeAt } = require('../backend/totp.cjs');

const RUNS = Number(process.env.CLINIC_DAY_RUNS || 25);
const STEPS = Number(process.env.CLINIC_DAY_STEPS || 70);
const PASSWORD = 'clinic day password 1';
const WRAP_KEY = newWrapKey();
const DOMAIN = 'demo.veltora.test';
// The demo's accounts that play the day, by the part of their e-mail before "@".
const PLAYERS = ['reception', 'nurse', 'ward.nurse', 'doctor', 'cashier', 'accountant', 'site.admin', 'medical.director',
  'pharmacist', 'org.admin', 'platform.support.admin'];
const SUPERVISOR = 'accountant';

// ---- The day's opening: the demo seeded and its players signed in once, copied for every run ----

function readIds(dataDir) {
  const db = new Database(path.join(dataDir, 'records.sqlite'), { readonly: true, fileMustExist: true });
  try {
    const all = (collection) => db.prepare('SELECT data FROM records WHERE collection = ? ORDER BY seq').all(collection)
      .map((r) => JSON.parse(r.data));
    const main = all('sites')[0].id;
    const org = all('sites')[0].organizationId;
    const here = (r) => r.siteId === main || r.siteId == null;
    return {
      main,
      patients: all('patients').filter((p) => p.siteId === main).map((p) => p.id),
      wards: all('wards').filter((w) => w.siteId === main).map((w) => w.id),
      procedures: all('theatre-procedures').filter((p) => here(p) && p.isActive !== false).map((p) => p.id),
      rooms: all('theatre-rooms').filter((r) => r.siteId === main && r.isActive !== false).map((r) => r.id),
      schemes: all('schemes').filter((s) => (s.siteId == null || s.siteId === main) && s.isActive !== false).map((s) => s.id),
      accounts: all('group-accounts').filter((a) => a.siteId === main && a.type !== 'ANC').map((a) => a.id),
      anc: all('group-accounts').filter((a) => a.siteId === main && a.type === 'ANC').map((a) => a.id),
      visits: all('visits').filter((v) => v.siteId === main && v.patientId).map((v) => ({ id: v.id, patientId: v.patientId })),
      invoices: all('invoices').filter((i) => i.siteId === main).map((i) => i.id),
      refunds: all('finance-refund-requests').filter((f) => f.siteId === main).map((f) => f.id),
      admissions: all('admissions').filter((a) => a.siteId === main && a.status === 'ADMITTED').map((a) => a.id),
      bookings: all('theatre-bookings').filter((b) => b.siteId === main).map((b) => b.id),
      referrals: all('physio-referrals').filter((f) => f.siteId === main).map((f) => f.id),
      bodies: all('mortuary-admissions').filter((b) => here(b)).map((b) => b.id),
      practitioners: all('network-practitioners').map((p) => p.id),
      credentials: all('network-credentials').filter((c) => c.verificationStatus === 'PENDING').map((c) => c.id),
      contracts: all('network-contracts').map((c) => c.id),
      exceptions: all('network-exceptions').map((e) => e.id),
      org,
      partners: all('network-providers').filter((p) => p.organizationId === org).map((p) => p.id),
      hospitals: all('network-providers').filter((p) => p.organizationId === org && p.providerType === 'HOSPITAL').map((p) => p.id),
      facilityCredentials: all('network-facility-credentials').filter((c) => c.ownerOrganizationId === org && c.verificationStatus === 'PENDING')
        .map((c) => ({ id: c.id, providerId: c.providerId })),
      incidents: all('incidents').filter((i) => i.siteId === main).map((i) => i.id),
      tasks: all('tasks').filter((x) => x.siteId === main).map((x) => x.id),
      approvals: all('approvals').filter((a) => a.siteId === main && a.status === 'PENDING').map((a) => a.id),
      instances: all('workflow-instances').filter((i) => i.siteId === main && i.status === 'ACTIVE').map((i) => i.id),
    };
  } finally {
    db.close();
  }
}

async function openDay(t) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'veltora-day-'));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  const dataDir = path.join(root, 'data');
  const seeded = seedDemo(dataDir, PASSWORD);
  assert.equal(seeded.status, 0, seeded.stderr);
  const agent = launchAgent(t, root);
  const ready = await agent.start(WRAP_KEY);
  const bearers = {};
  const users = {};
  for (const who of PLAYERS) {
    let res = await api(ready, 'POST', '/api/auth/login', { body: { email: `${who}@${DOMAIN}`, password: PASSWORD } });
    assert.equal(res.status, 200, `${who}: ${JSON.stringify(res.body)}`);
    if (res.body.mfaRequired) {
      // The demo's doctor signs in with an authenticator; the seed printed its secret.
      const secret = /secret=([A-Z2-7]+)/.exec(seeded.stdout)[1];
      res = await api(ready, 'POST', '/api/auth/mfa', { body: { mfaTicket: res.body.mfaTicket, code: codeAt(secret, Date.now()) } });
      assert.equal(res.status, 200, `${who}: ${JSON.stringify(res.body)}`);
    }
    bearers[who] = res.body.accessToken;
    users[who] = res.body.user.id;
    // The demo's reception is asked to choose a password at first sign-in; the session carries on.
    if (res.body.mustChangePassword || res.body.user?.mustChangePassword) {
      const changed = await api(ready, 'POST', '/api/auth/change-password',
        { bearer: bearers[who], body: { currentPassword: PASSWORD, newPassword: `${PASSWORD} changed` } });
      assert.equal(changed.status, 200, JSON.stringify(changed.body));
    }
  }
  agent.child.stdin.end();
  await agent.exited;
  return { dataDir, bearers, users, ids: readIds(dataDir) };
}

// One run's clinic: a copy of the opening's folder with its own agent.
async function startRun(t, day) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'veltora-run-'));
  fs.cpSync(day.dataDir, path.join(root, 'data'), { recursive: true });
  const agent = launchAgent(t, root, undefined, { checkRecords: false }); // checked after every step instead
  const ready = await agent.start(WRAP_KEY);
  const run = new Clinic(ready, day.bearers, path.join(root, 'data'));
  run.users = day.users;
  run.stop = async () => {
    agent.child.stdin.end();
    await agent.exited;
    fs.rmSync(root, { recursive: true, force: true });
  };
  return run;
}

// ---- The real side: requests as a player, with the checks every reply gets ----

class Clinic {
  constructor(ready, bearers, dataDir) {
    this.ready = ready;
    this.bearers = bearers;
    this.dataDir = dataDir;
    this.log = [];
  }

  // One request; a 5xx, or a 4xx that does not say why, fails the day. `headers` are sent beside
  // the request key (the organisation a platform user acts for); `form` is a raw body with its
  // own content type, sent in place of `body`.
  async send(who, method, urlPath, body, { key = crypto.randomUUID(), headers = {}, form = null } = {}) {
    const res = await api(this.ready, method, urlPath, { bearer: this.bearers[who], ...(form ? { rawBody: form.rawBody } : { body }),
      headers: { 'Idempotency-Key': key, ...headers, ...(form ? form.headers : {}) } });
    this.log.push(`${who} ${method} ${urlPath} → ${res.status}${res.status >= 400 ? ` ${res.body?.code ?? ""} ${res.body?.message ?? ""}` : ""}`);
    assert.ok(res.status < 500, `${who} ${method} ${urlPath} ${JSON.stringify(body)} answered ${res.status}: ${JSON.stringify(res.body)}`);
    if (res.status >= 400) {
      assert.ok(typeof res.body?.message === 'string' && res.body.message.trim() !== '',
        `${who} ${method} ${urlPath} answered ${res.status} without saying why: ${JSON.stringify(res.body)}`);
    }
    return res;
  }

  // A write sent, then sent again under the same key as a client does when the first answer was
  // lost: the second reply must be the first and write nothing more.
  async sendTwice(who, method, urlPath, body, opts = {}) {
    const key = crypto.randomUUID();
    const first = await this.send(who, method, urlPath, body, { ...opts, key });
    const again = await this.send(who, method, urlPath, body, { ...opts, key });
    assert.equal(again.status, first.status, `a repeated ${method} ${urlPath} answered ${again.status} after ${first.status}`);
    assert.deepEqual(again.body, first.body, `a repeated ${method} ${urlPath} answered another body`);
    return first;
  }

  // Two presses from two desks at once, each with its own key.
  async sendTogether(who, method, urlPath, body, opts = {}) {
    return Promise.all([this.send(who, method, urlPath, body, opts), this.send(who, method, urlPath, body, opts)]);
  }

  async read(who, urlPath, opts = {}) {
    const res = await this.send(who, 'GET', urlPath, undefined, opts);
    assert.equal(res.status, 200, `${who} GET ${urlPath}: ${JSON.stringify(res.body)}`);
    return res.body;
  }

  checkRules(step) {
    const broken = checkDataFolder(this.dataDir);
    if (broken.length) {
      assert.fail(`after ${step} the records break ${broken.length} rule(s):\n${describeBroken(broken)}\n` +
        `requests so far:\n  ${this.log.slice(-40).join('\n  ')}`);
    }
  }
}

// ---- The model: what the run knows exists, so that commands name real records ----

function newModel(ids) {
  return {
    ...structuredClone(ids),
    supervisorChecks: 0,
  };
}

const pick = (list, i) => list[i % list.length];
const today = () => new Date().toISOString().slice(0, 10);
const money = (n) => (Math.round(n * 100) / 100).toFixed(2);
const ok = (res) => res.status >= 200 && res.status < 300;

// How a command sends its write: once, twice under one key, or two at a time.
const MODES = ['once', 'once', 'once', 'twice', 'together'];
function sendBy(mode, real, who, method, urlPath, body, opts = {}) {
  if (mode === 'twice') return real.sendTwice(who, method, urlPath, body, opts);
  if (mode === 'together') return real.sendTogether(who, method, urlPath, body, opts).then(([a, b]) => (ok(a) ? a : b));
  return real.send(who, method, urlPath, body, opts);
}

// An amount to pay or refund out of what is left: all of it, part, a hundredth more or less, or
// a figure a desk would refuse.
const SHARES = [1, 0.5, 0.25, 'over', 'under', 'cent'];
function amountOf(share, left) {
  if (share === 'over') return money(left + 0.01);
  if (share === 'under') return money(Math.max(left - 0.01, 0.01));
  if (share === 'cent') return '0.01';
  return money(Math.max(left * share, 0.01));
}

async function invoiceOf(real, id) {
  return real.read('cashier', `/api/invoices/${id}`);
}

// ---- The commands ----

// spec: {name, ready(model) → bool, params: arbitrary, run(model, real, params)}
function command(spec) {
  return spec.params.map((params) => ({
    check: (m) => spec.ready(m),
    async run(m, r) {
      await spec.run(m, r, params);
      r.checkRules(this.toString());
    },
    toString: () => `${spec.name}(${JSON.stringify(params)})`,
  }));
}

const nat = fc.nat({ max: 1000 });
const mode = fc.constantFrom(...MODES);

const COMMANDS = [
  command({
    name: 'platform console',
    ready: () => true,
    params: fc.record({ i: nat, mode, step: fc.constantFrom('enquiry', 'rename', 'hospital', 'verify', 'reject', 'clear', 'maintenance') }),
    async run(m, r, { i, mode: how, step }) {
      const support = 'platform.support.admin';
      if (step === 'enquiry') {
        await sendBy(how, r, support, 'PATCH', `/api/admin/enquiries/demo-enq-${1 + (i % 3)}`, { status: ['NEW', 'IN_PROGRESS', 'CLOSED'][i % 3] });
      } else if (step === 'rename') {
        await sendBy(how, r, support, 'PATCH', `/api/platform/hospitals/${pick(['demo-org-test', 'demo-org-empty'], i)}`, { name: `Day Hospital ${i % 5}` });
      } else if (step === 'hospital') {
        await sendBy(how, r, support, 'POST', '/api/platform/organisations', { organisationName: `Day Clinic ${i}`, adminFirstName: 'Day',
          adminLastName: 'Admin', adminEmail: i % 4 ? `day.admin.${i}@clinic.example` : `day.admin.${i}@bounce.invalid` });
      } else if ((step === 'verify' || step === 'reject') && m.facilityCredentials.length) {
        // The document review decides a credential for its owner without acting for it.
        const c = pick(m.facilityCredentials, i);
        await sendBy(how, r, support, 'POST', `/api/network/provider-credentials/${c.id}/${step}?organizationId=${encodeURIComponent(m.org)}`,
          step === 'verify' ? { method: 'REGULATOR_REGISTER_CHECK' } : { notes: 'Expired on the register', requestReplacement: true });
      } else if (step === 'clear' || step === 'maintenance') {
        await sendBy(how, r, support, 'POST', `/api/admin/cache/${step === 'clear' ? 'clear' : 'db-maintenance'}`, {});
      }
    },
  }),
  command({
    name: 'register',
    ready: () => true,
    params: fc.record({ first: fc.constantFrom('Amina', 'Okello', 'Grace', 'Émile', 'Nakato'), mode }),
    async run(m, r, { first, mode: how }) {
      const res = await sendBy(how, r, 'reception', 'POST', '/api/patients', {
        firstName: first, lastName: 'Daytest', sex: 'FEMALE', dob: '1990-03-15', phone: '0772000111', siteId: m.main,
      });
      if (ok(res)) m.patients.push(res.body.id);
    },
  }),
  command({
    name: 'visit',
    ready: (m) => m.patients.length > 0,
    params: fc.record({ p: nat, mode, fee: fc.constantFrom(0, 20000, 50000) }),
    async run(m, r, { p, mode: how, fee }) {
      const patientId = pick(m.patients, p);
      const res = await sendBy(how, r, 'reception', 'POST', '/api/visits', {
        patientId, siteId: m.main, visitType: 'OPD', visitDate: today(), billMode: 'CASH', category: 'General',
        toSeeServiceName: 'Consultation', toSeeServiceFee: fee,
      });
      if (ok(res)) m.visits.push({ id: res.body.id, patientId });
    },
  }),
  command({
    name: 'vitals',
    ready: (m) => m.visits.length > 0,
    params: fc.record({ v: nat, temp: fc.constantFrom('36.8', '39.5', '45', 'abc') }),
    async run(m, r, { v, temp }) {
      await r.send('nurse', 'POST', `/api/visits/${pick(m.visits, v).id}/triage`,
        { vitalsJson: { temperature: temp, pulse: '80', bloodPressure: '120/80', weight: '70' }, notes: 'clinic day' });
    },
  }),
  command({
    name: 'order lab',
    ready: (m) => m.visits.length > 0,
    params: fc.record({ v: nat, tests: fc.subarray(['Hb', 'Malaria RDT', 'Urinalysis', 'Blood Sugar'], { minLength: 1 }), mode }),
    async run(m, r, { v, tests, mode: how }) {
      await sendBy(how, r, 'doctor', 'POST', `/api/visits/${pick(m.visits, v).id}/lab-orders`, { testsJson: tests });
    },
  }),
  command({
    name: 'order imaging',
    ready: (m) => m.visits.length > 0,
    params: fc.record({ v: nat, exam: fc.constantFrom('XRAY', 'ULTRASOUND', 'CT') }),
    async run(m, r, { v, exam }) {
      await r.send('doctor', 'POST', '/api/radiology-orders',
        { visitId: pick(m.visits, v).id, examType: exam, bodyPart: 'Chest', urgency: 'ROUTINE', clinicalIndication: 'cough' });
    },
  }),
  command({
    name: 'prescribe',
    ready: (m) => m.visits.length > 0,
    params: fc.record({ v: nat, quantity: fc.constantFrom(1, 10, 30) }),
    async run(m, r, { v, quantity }) {
      const visit = pick(m.visits, v);
      await r.send('doctor', 'POST', '/api/prescription-items', {
        visitId: visit.id, patientId: visit.patientId, drugName: 'Paracetamol 500mg', dosage: '2x3', frequency: 'TDS', duration: '5 days',
        quantity, unitPrice: '500', notes: '',
      });
    },
  }),
  command({
    name: 'invoice a visit',
    ready: (m) => m.visits.length > 0,
    params: fc.record({ v: nat, mode }),
    async run(m, r, { v, mode: how }) {
      const res = await sendBy(how, r, 'cashier', 'POST', '/api/invoices', { visitId: pick(m.visits, v).id });
      if (ok(res) && !m.invoices.includes(res.body.id)) m.invoices.push(res.body.id);
    },
  }),
  command({
    name: 'add a line',
    ready: (m) => m.invoices.length > 0,
    params: fc.record({ i: nat, quantity: fc.constantFrom(1, 2, 3), price: fc.constantFrom('15000', '2500.50', '0.01') }),
    async run(m, r, { i, quantity, price }) {
      await r.send('cashier', 'POST', `/api/invoices/${pick(m.invoices, i)}/items`, { description: 'Dressing', quantity, unitPrice: price });
    },
  }),
  command({
    name: 'pay',
    ready: (m) => m.invoices.length > 0,
    params: fc.record({ i: nat, share: fc.constantFrom(...SHARES), method: fc.constantFrom('CASH', 'MOMO_MANUAL', 'CARD_MANUAL'), mode }),
    async run(m, r, { i, share, method, mode: how }) {
      const id = pick(m.invoices, i);
      const invoice = await invoiceOf(r, id);
      if (!(invoice.balance > 0)) return;
      await sendBy(how, r, 'cashier', 'POST', `/api/invoices/${id}/payments`,
        { amount: amountOf(share, invoice.balance), method, reference: 'day' });
    },
  }),
  command({
    name: 'pay from the wallet',
    ready: (m) => m.invoices.length > 0,
    params: fc.record({ i: nat, share: fc.constantFrom(...SHARES) }),
    async run(m, r, { i, share }) {
      const id = pick(m.invoices, i);
      const invoice = await invoiceOf(r, id);
      if (!(invoice.balance > 0) || !invoice.patientId) return;
      await r.send('cashier', 'POST', `/api/patients/${invoice.patientId}/wallet/pay`,
        { invoiceId: id, amount: amountOf(share, invoice.balance) });
    },
  }),
  command({
    name: 'charge a group account',
    ready: (m) => m.invoices.length > 0 && m.accounts.length > 0,
    params: fc.record({ i: nat, a: nat, share: fc.constantFrom(...SHARES) }),
    async run(m, r, { i, a, share }) {
      const id = pick(m.invoices, i);
      const invoice = await invoiceOf(r, id);
      if (!(invoice.balance > 0)) return;
      const account = pick(m.accounts, a);
      // The patient joins the account first, as the desk's "Add Member" does.
      await r.send('cashier', 'POST', `/api/group-accounts/${account}/members`, { patientId: invoice.patientId });
      await r.send('cashier', 'POST', `/api/group-accounts/${account}/charge`,
        { invoiceId: id, amount: amountOf(share, invoice.balance), patientId: invoice.patientId });
    },
  }),
  command({
    name: 'deposit',
    ready: (m) => m.accounts.length > 0 && m.patients.length > 0,
    params: fc.record({ a: nat, into: fc.constantFrom('group', 'wallet'), amount: fc.constantFrom('80000', '0.01', '1500.50'),
      method: fc.constantFrom('CASH', 'MOMO_MANUAL', 'BANK'), mode }),
    async run(m, r, { a, into, amount, method, mode: how }) {
      if (into === 'group') {
        await sendBy(how, r, 'cashier', 'POST', `/api/group-accounts/${pick(m.accounts, a)}/deposit`,
          { amount, method, reference: 'DEP', notes: '' });
      } else {
        await sendBy(how, r, 'cashier', 'POST', `/api/patients/${pick(m.patients, a)}/wallet/deposit`,
          { amount, method, description: 'Wallet deposit', reference: 'DEP' });
      }
    },
  }),
  command({
    name: 'split with a scheme',
    ready: (m) => m.invoices.length > 0 && m.schemes.length > 0,
    params: fc.record({ i: nat, s: nat, join: fc.boolean(), share: fc.constantFrom(0.5, 1, 0.2) }),
    async run(m, r, { i, s, join, share }) {
      const id = pick(m.invoices, i);
      const invoice = await invoiceOf(r, id);
      const schemeId = pick(m.schemes, s);
      if (join) {
        await r.send('accountant', 'POST', `/api/patients/${invoice.patientId}/schemes`,
          { schemeId, memberNo: `M-${crypto.randomInt(1e6)}`, expiryDate: null });
      }
      const total = invoice.totalAmount;
      const scheme = Math.round(total * share * 100) / 100;
      await r.send('cashier', 'PUT', `/api/invoices/${id}/payers`, {
        payers: [{ payerType: 'SCHEME', schemeId, portionAmount: money(scheme) },
          { payerType: 'PATIENT', schemeId: null, portionAmount: money(total - scheme) }].filter((p) => Number(p.portionAmount) > 0),
      });
    },
  }),
  command({
    name: 'claim',
    ready: (m) => m.schemes.length > 0,
    params: fc.record({ s: nat, count: fc.constantFrom(1, 2, 5) }),
    async run(m, r, { s, count }) {
      const schemeId = pick(m.schemes, s);
      const open = await r.read('accountant', `/api/schemes/${schemeId}/unclaimed-invoices`);
      if (!open.length) return;
      const made = await r.send('accountant', 'POST', '/api/claims/batch',
        { schemeId, invoiceIds: open.slice(0, count).map((p) => p.invoice_id) });
      if (ok(made)) await r.send('accountant', 'PATCH', `/api/claims/${made.body.id}/status`, { status: 'SUBMITTED' });
    },
  }),
  command({
    name: 'ask for a refund',
    ready: (m) => m.invoices.length > 0,
    params: fc.record({ i: nat, share: fc.constantFrom(...SHARES), withInvoice: fc.boolean(), mode }),
    async run(m, r, { i, share, withInvoice, mode: how }) {
      let body = { amount: '5000', reason: 'Returned goods' };
      if (withInvoice) {
        const id = pick(m.invoices, i);
        const invoice = await invoiceOf(r, id);
        if (!(invoice.totalPaid > 0)) return;
        body = { invoiceId: id, amount: amountOf(share, invoice.totalPaid), reason: 'Service not given' };
      }
      const res = await sendBy(how, r, 'cashier', 'POST', '/api/finance/refunds', body);
      if (ok(res)) m.refunds.push(res.body.id);
    },
  }),
  command({
    name: 'decide a refund',
    ready: (m) => m.refunds.length > 0,
    params: fc.record({ f: nat, step: fc.constantFrom('advance', 'advance', 'advance', 'approve', 'reject', 'pay', 'cancel'),
      method: fc.constantFrom('CASH', 'MOMO_MANUAL', 'CARD_MANUAL'), mode }),
    async run(m, r, { f, step, method, mode: how }) {
      const id = pick(m.refunds, f);
      if (step === 'advance') {
        // The request's next step as the office works it: approved once asked for, paid once approved.
        const request = (await r.read('accountant', '/api/finance/refunds')).data.find((q) => q.id === id);
        if (request?.status === 'REQUESTED') step = 'approve';
        else if (request?.status === 'APPROVED') step = 'pay';
        else return;
      }
      if (step === 'approve' || step === 'reject') await sendBy(how, r, 'accountant', 'PATCH', `/api/finance/refunds/${id}/${step}`, {});
      else if (step === 'pay') await sendBy(how, r, 'cashier', 'PATCH', `/api/finance/refunds/${id}/pay`, { method });
      else await r.send('accountant', 'PATCH', `/api/finance/refunds/${id}/cancel`, { reason: 'Asked twice' });
    },
  }),
  command({
    name: 'refund at the desk',
    ready: (m) => m.invoices.length > 0 && m.supervisorChecks < 4,
    params: fc.record({ i: nat, share: fc.constantFrom(1, 0.5, 'over'), toWallet: fc.boolean() }),
    async run(m, r, { i, share, toWallet }) {
      const id = pick(m.invoices, i);
      const invoice = await invoiceOf(r, id);
      if (!(invoice.totalPaid > 0)) return;
      m.supervisorChecks += 1;
      const amount = amountOf(share, invoice.totalPaid);
      // The supervisor approves this refund, of this amount on this invoice, for this cashier.
      const check = await r.send('cashier', 'POST', '/api/audit/verify-supervisor',
        { supervisorEmail: `${SUPERVISOR}@${DOMAIN}`, password: PASSWORD, action: 'REFUND', subjectId: id, amount });
      if (!check.body?.verified) return;
      await r.send('cashier', 'POST', `/api/invoices/${id}/refund`, {
        amount, reason: 'Overcharged', refundToWallet: toWallet, method: 'CASH', supervisorToken: check.body.verificationToken,
      });
    },
  }),
  command({
    name: 'void an invoice',
    ready: (m) => m.invoices.length > 0,
    params: fc.record({ i: nat }),
    async run(m, r, { i }) {
      await r.send('cashier', 'POST', `/api/invoices/${pick(m.invoices, i)}/void`, { reason: 'Raised in error' });
    },
  }),
  command({
    name: 'shift',
    ready: () => true,
    params: fc.record({ step: fc.constantFrom('open', 'close', 'spend', 'earn'), amount: fc.constantFrom('7777', '0', '0.01', '250000') }),
    async run(m, r, { step, amount }) {
      if (step === 'open') {
        await r.send('cashier', 'POST', '/api/finance/shifts/open', { openingFloatAmount: amount });
      } else if (step === 'close') {
        const open = (await r.read('cashier', '/api/finance/shifts')).data
          .filter((s) => s.status === 'OPEN' && s.openedByUserId === r.users.cashier);
        if (open.length) await r.send('cashier', 'POST', `/api/finance/shifts/${open[0].id}/close`, {});
      } else if (step === 'spend') {
        await r.send('cashier', 'POST', '/api/finance/expenditure', { type: 'EXPENDITURE', method: 'CASH', amount,
          category: 'Supplies', description: 'Gloves', reference: 'EX', givenTo: 'Store' });
      } else {
        await r.send('cashier', 'POST', '/api/finance/other-income', { type: 'OTHER_INCOME', method: 'CASH', amount,
          category: 'Parking', description: 'Parking fees', reference: 'OI', givenTo: '' });
      }
    },
  }),
  command({
    name: 'office income and spending',
    ready: () => true,
    params: fc.record({ kind: fc.constantFrom('expenditure', 'income'), daysAgo: fc.constantFrom(0, 1), amount: fc.constantFrom('7777', '12000.50') }),
    async run(m, r, { kind, daysAgo, amount }) {
      const date = new Date(Date.now() - daysAgo * 86400000).toISOString().slice(0, 10);
      if (kind === 'expenditure') {
        await r.send('accountant', 'POST', '/api/expenditures', { category: 'Utilities', amount, description: 'Water bill',
          reference: 'W-1', givenTo: 'NWSC', expenditureDate: date, siteId: m.main });
      } else {
        await r.send('accountant', 'POST', '/api/finance/other-income', { incomeDate: date, incomeSource: 'Parking Fees',
          paymentMethod: 'CASH', currency: 'UGX', amountTendered: amount, exchangeRate: '1', amount, documentNo: '', notes: '' });
      }
    },
  }),
  command({
    name: 'admit',
    ready: (m) => m.visits.length > 0 && m.wards.length > 0,
    params: fc.record({ v: nat, w: nat, b: nat, mode }),
    async run(m, r, { v, w, b, mode: how }) {
      const visit = pick(m.visits, v);
      const wardId = pick(m.wards, w);
      const beds = (await r.read('nurse', `/api/wards/${wardId}/beds`)).filter((bed) => bed.status === 'AVAILABLE');
      if (!beds.length) return;
      const res = await sendBy(how, r, 'nurse', 'POST', '/api/admissions', { patientId: visit.patientId, siteId: m.main, wardId,
        bedId: pick(beds, b).id, visitId: visit.id, diagnosis: 'Malaria', status: 'ADMITTED' });
      if (ok(res)) m.admissions.push(res.body.id);
    },
  }),
  command({
    name: 'ward round',
    ready: (m) => m.admissions.length > 0,
    params: fc.record({ a: nat, w: nat, b: nat, step: fc.constantFrom('charge', 'transfer', 'discharge', 'finalise', 'charge') }),
    async run(m, r, { a, w, b, step }) {
      const id = pick(m.admissions, a);
      if (step === 'charge') {
        await r.send('ward.nurse', 'POST', `/api/inpatients/${id}/charges`,
          { chargeType: 'CONSUMABLE', description: 'Cannula', qty: '2', unitPrice: '3500' });
      } else if (step === 'transfer') {
        const wardId = pick(m.wards, w);
        const beds = (await r.read('nurse', `/api/wards/${wardId}/beds`)).filter((bed) => bed.status === 'AVAILABLE');
        if (beds.length) await r.send('nurse', 'POST', '/api/inpatients/transfer', { admissionId: id, newWardId: wardId, newBedId: pick(beds, b).id, notes: '' });
      } else if (step === 'discharge') {
        await r.send('doctor', 'PATCH', `/api/admissions/${id}`,
          { status: 'DISCHARGED', dischargeDate: today(), dischargeSummary: 'Well', dischargeInstructions: 'Rest' });
      } else {
        await r.send('nurse', 'POST', `/api/inpatients/${id}/finalize-invoice`, {});
      }
    },
  }),
  command({
    name: 'hold a bed',
    ready: (m) => m.wards.length > 0 && m.patients.length > 0,
    params: fc.record({ w: nat, b: nat, p: nat, hours: fc.constantFrom(1, 24, 168, 169), step: fc.constantFrom('hold', 'arrive', 'arrive', 'release') }),
    async run(m, r, { w, b, p, hours, step }) {
      const holds = await r.read('nurse', `/api/inpatients/reservations?siteId=${m.main}`);
      if (step === 'hold') {
        if (!holds.incoming?.length) return;
        const wardId = pick(m.wards, w);
        const beds = (await r.read('nurse', `/api/wards/${wardId}/beds`)).filter((bed) => bed.status === 'AVAILABLE');
        if (beds.length) await r.send('nurse', 'POST', '/api/inpatients/reservations',
          { referralId: pick(holds.incoming, p).id, bedId: pick(beds, b).id, holdHours: hours, siteId: m.main });
      } else if (holds.active?.length) {
        const hold = pick(holds.active, p);
        if (step === 'arrive') {
          const res = await r.send('nurse', 'POST', `/api/inpatients/reservations/${hold.id}/arrive`, { patientId: pick(m.patients, p) });
          if (ok(res)) m.admissions.push(res.body.id);
        } else {
          await r.send('nurse', 'POST', `/api/inpatients/reservations/${hold.id}/release`, { reason: 'Patient went elsewhere' });
        }
      }
    },
  }),
  command({
    name: 'antenatal deposit',
    ready: (m) => m.anc.length > 0,
    params: fc.record({ a: nat, amount: fc.constantFrom('50000', '0.01'), method: fc.constantFrom('CASH', 'MOMO_MANUAL') }),
    async run(m, r, { a, amount, method }) {
      await r.send('cashier', 'POST', `/api/group-accounts/${pick(m.anc, a)}/deposit`, { amount, method, reference: 'ANC', notes: '' });
    },
  }),
  command({
    name: 'book an operation',
    ready: (m) => m.visits.length > 0 && m.procedures.length > 0,
    params: fc.record({ v: nat, p: nat, mode }),
    async run(m, r, { v, p, mode: how }) {
      const res = await sendBy(how, r, 'nurse', 'POST', '/api/theatre/bookings', { patientId: pick(m.visits, v).patientId,
        procedureId: pick(m.procedures, p), theatreId: m.rooms[0] ?? null, surgeonUserId: null,
        scheduledFor: new Date(Date.now() + 86400000).toISOString(), notes: null, siteId: m.main });
      if (ok(res)) m.bookings.push(res.body.id);
    },
  }),
  command({
    name: 'theatre',
    ready: (m) => m.bookings.length > 0,
    params: fc.record({ k: nat, step: fc.constantFrom('consumable', 'used and invoiced', 'invoice', 'cancel', 'used and invoiced'),
      qty: fc.constantFrom(1, 3), cost: fc.constantFrom(1500.5, 20000) }),
    async run(m, r, { k, step, qty, cost }) {
      const id = pick(m.bookings, k);
      if (step === 'consumable' || step === 'used and invoiced') {
        await r.send('nurse', 'POST', `/api/theatre/bookings/${id}/consumables`, { description: 'Gauze', qty, unitCost: cost, itemId: null });
        if (step === 'used and invoiced') await r.send('nurse', 'POST', `/api/theatre/bookings/${id}/generate-invoice`, {});
      } else if (step === 'invoice') {
        await r.send('nurse', 'POST', `/api/theatre/bookings/${id}/generate-invoice`, {});
      } else {
        await r.send('nurse', 'PATCH', `/api/theatre/bookings/${id}/status`, { status: 'CANCELLED' });
      }
    },
  }),
  command({
    name: 'physiotherapy',
    ready: (m) => m.visits.length > 0,
    params: fc.record({ v: nat, step: fc.constantFrom('refer', 'session', 'session', 'discharge') }),
    async run(m, r, { v, step }) {
      if (step === 'refer') {
        const visit = pick(m.visits, v);
        const res = await r.send('doctor', 'POST', '/api/physio/referrals',
          { patientId: visit.patientId, visitId: visit.id, siteId: m.main, diagnosis: 'Ankle sprain', treatmentGoal: '' });
        if (ok(res)) m.referrals.push(res.body.id);
      } else if (m.referrals.length && step === 'session') {
        await r.send('nurse', 'POST', '/api/physio/sessions', { referralId: pick(m.referrals, v), siteId: null, sessionDate: today(),
          durationMins: 45, modalitiesJson: ['Ultrasound'], progressNotes: null, painScore: 4, nextSessionNotes: null });
      } else if (m.referrals.length) {
        await r.send('doctor', 'PATCH', `/api/physio/referrals/${pick(m.referrals, v)}`,
          { status: 'DISCHARGED', dischargeOutcome: 'IMPROVED', dischargeSummary: 'Walking' });
      }
    },
  }),
  command({
    name: 'mortuary',
    ready: (m) => m.patients.length > 0,
    params: fc.record({ p: nat, step: fc.constantFrom('admit', 'release', 'release') }),
    async run(m, r, { p, step }) {
      if (step === 'admit') {
        const res = await r.send('nurse', 'POST', '/api/mortuary/admissions', { patientName: 'John Doe', age: null, gender: 'MALE',
          timeOfDeath: new Date(Date.now() - 3 * 86400000).toISOString(), causeOfDeathProvisional: '', nextOfKinName: 'Jane',
          nextOfKinPhone: '+256700000000', nextOfKinPhone2: '', notes: '', patientId: pick(m.patients, p) });
        if (ok(res)) m.bodies.push(res.body.id);
      } else if (m.bodies.length) {
        await r.send('nurse', 'POST', '/api/mortuary/releases',
          { admissionId: pick(m.bodies, p), releasedToName: 'Jane', releasedToRelationship: 'Wife', idNumber: '', burialPermitNo: '' });
      }
    },
  }),
  command({
    name: 'network practitioner',
    ready: () => true,
    params: fc.record({ i: nat, mode, step: fc.constantFrom('add', 'add', 'SUBMIT', 'START_REVIEW', 'VERIFY', 'ACTIVATE', 'SUSPEND', 'REINSTATE', 'TERMINATE', 'invite') }),
    async run(m, r, { i, mode: how, step }) {
      if (step === 'add' || m.practitioners.length === 0) {
        m.networkAdded = (m.networkAdded ?? 0) + 1;
        const res = await sendBy(how, r, 'org.admin', 'POST', '/api/network/practitioners',
          { legalName: `Dr. Day ${m.networkAdded}`, email: `day.${m.networkAdded}.${i}@practitioners.example`, phone: null, specialty: 'General Practice' });
        if (ok(res)) m.practitioners.push(res.body.id);
      } else if (step === 'invite') {
        await sendBy(how, r, 'org.admin', 'POST', `/api/network/practitioners/${pick(m.practitioners, i)}/invite`);
      } else {
        await sendBy(how, r, 'org.admin', 'POST', `/api/network/practitioners/${pick(m.practitioners, i)}/transition`,
          { action: step, ...(['SUSPEND', 'TERMINATE'].includes(step) ? { notes: 'Day test reason' } : {}) });
      }
    },
  }),
  command({
    name: 'network credential and contract',
    ready: (m) => m.credentials.length > 0 || m.contracts.length > 0,
    params: fc.record({ i: nat, mode, step: fc.constantFrom('verify', 'reject', 'send', 'activate', 'cancel', 'terminate') }),
    async run(m, r, { i, mode: how, step }) {
      if (['verify', 'reject'].includes(step) && m.credentials.length) {
        await sendBy(how, r, 'org.admin', 'POST', `/api/network/credentials/${pick(m.credentials, i)}/${step}`, step === 'reject' ? { notes: 'Blurred scan' } : {});
      } else if (m.contracts.length) {
        const terminate = step === 'terminate' ? { terminationDate: today(), reason: 'Contract ended by the day test' } : {};
        await sendBy(how, r, 'org.admin', 'POST', `/api/network/contracts/${pick(m.contracts, i)}/${['verify', 'reject'].includes(step) ? 'send' : step}`, terminate);
      }
    },
  }),
  command({
    name: 'network exception and affected appointment',
    ready: () => true,
    params: fc.record({ i: nat, mode, step: fc.constantFrom('acknowledge', 'escalate', 'dismiss', 'assign', 'REASSIGN', 'CANCEL', 'LEAVE_PENDING', 'check'),
      who: fc.constantFrom('org.admin', 'site.admin') }),
    async run(m, r, { i, mode: how, step, who }) {
      if (step === 'check') {
        await sendBy(how, r, who, 'POST', '/api/network/licensing/run-check', {});
      } else if (['REASSIGN', 'CANCEL', 'LEAVE_PENDING'].includes(step)) {
        const affected = await r.read(who, '/api/network/affected-appointments');
        if (!affected.length) return;
        const options = step === 'REASSIGN' ? await r.read(who, '/api/network/reassign-options') : [];
        const appointment = pick(affected, i);
        const target = options.find((o) => o.siteId === appointment.siteId);
        if (step === 'REASSIGN' && !target) return;
        await sendBy(how, r, who, 'POST', `/api/network/affected-appointments/${appointment.id}/resolve`,
          { action: step, ...(target ? { newProviderId: target.id } : {}) });
      } else if (m.exceptions.length) {
        const key = pick(m.exceptions, i);
        let body = {};
        if (step === 'dismiss') body = { reason: 'Handled by phone' };
        if (step === 'assign') body = { assigneeUserId: r.users['org.admin'] };
        await sendBy(how, r, who, 'POST', `/api/network/command/exceptions/${key}/${step}`, body);
      }
    },
  }),
  command({
    name: 'partner provider',
    ready: () => true,
    params: fc.record({ i: nat, mode, step: fc.constantFrom('add', 'add', 'unit', 'location', 'upload', 'renew', 'profile', 'invite', 'link', 'unlink',
      'SUBMIT', 'START_REVIEW', 'VERIFY', 'ACTIVATE', 'REJECT', 'SUSPEND', 'REINSTATE', 'TERMINATE', 'verify', 'reject', 'requirements') }),
    async run(m, r, { i, mode: how, step }) {
      // The verification staff act for the demo organisation; its administrator works there.
      const verifier = { headers: { 'X-Act-As-Org': m.org } };
      const P = '/api/network/providers';
      if (step === 'add' || step === 'unit' || m.partners.length === 0) {
        const unit = step === 'unit' && m.hospitals.length > 0;
        const res = await sendBy(how, r, 'org.admin', 'POST', P, { legalEntityName: `Day Partner ${i % 7}`,
          providerType: unit ? 'LABORATORY' : ['HOSPITAL', 'CLINIC', 'PHARMACY'][i % 3], tradingName: null, primaryContactEmail: null, notes: null,
          linkedOrganizationId: unit ? m.org : null, linkedSiteId: unit ? m.main : null, parentProviderId: unit ? pick(m.hospitals, i) : null,
          ownershipType: unit ? 'HOSPITAL_OWNED' : null });
        if (ok(res)) {
          m.partners.push(res.body.id);
          if (res.body.providerType === 'HOSPITAL') m.hospitals.push(res.body.id);
        }
        return;
      }
      const id = pick(m.partners, i);
      if (step === 'location') {
        await sendBy(how, r, 'org.admin', 'POST', `${P}/${id}/locations`, { locationName: `Day site ${i}`, addressLine1: 'Plot 1', addressLine2: null,
          cityOrDistrict: 'Mbale', region: null, country: 'Uganda', telephone: null, email: null, latitude: i % 2 ? 1.08 : null, longitude: null,
          operatingHours: null, isPrimary: i % 2 === 0, isActive: true });
      } else if (step === 'upload' || step === 'renew') {
        const own = step === 'renew' ? (await r.read('org.admin', `${P}/${id}/credentials`)).filter((c) => !c.replacedById && c.verificationStatus !== 'PENDING') : [];
        const fields = { credentialType: own.length ? own[0].credentialType : ['FACILITY_LICENCE', 'PHARMACY_LICENCE', 'PROFESSIONAL_INDEMNITY'][i % 3],
          expiryDate: new Date(Date.now() + (i % 400 - 30) * 86400000).toISOString().slice(0, 10), ...(own.length ? { replacesCredentialId: own[0].id } : {}) };
        const res = await sendBy(how, r, 'org.admin', 'POST', `${P}/${id}/credentials`, undefined, { form: form(fields, { name: 'licence.pdf', type: 'application/pdf', bytes: SMALL_PDF }) });
        if (ok(res)) m.facilityCredentials.push({ id: res.body.id, providerId: id });
      } else if (step === 'profile') {
        await sendBy(how, r, 'org.admin', 'PATCH', `${P}/${id}`, { legalEntityName: `Day Partner renamed ${i}`, tradingName: i % 2 ? null : 'Day',
          website: 'https://day.example', publicDirectoryListed: i % 2 === 0 });
      } else if (step === 'invite') {
        await sendBy(how, r, 'org.admin', 'POST', `${P}/${id}/invite`, { firstName: 'Rita', lastName: 'Day', email: `rita.${i % 3}@partner.example` });
      } else if (step === 'link' || step === 'unlink') {
        await sendBy(how, r, 'org.admin', 'PUT', `${P}/${id}/institution`, step === 'unlink' || !m.hospitals.length
          ? { parentProviderId: null, ownershipType: null } : { parentProviderId: pick(m.hospitals, i), ownershipType: 'INDEPENDENT_AFFILIATED' });
      } else if (step === 'verify' || step === 'reject') {
        if (!m.facilityCredentials.length) return;
        const c = pick(m.facilityCredentials, i);
        await sendBy(how, r, 'platform.support.admin', 'POST', `/api/network/provider-credentials/${c.id}/${step}`,
          step === 'verify' ? { method: 'DOCUMENT_REVIEW' } : { notes: 'Blurred scan', requestReplacement: i % 2 === 0 }, verifier);
      } else if (step === 'requirements') {
        const { rows } = await r.read('org.admin', '/api/network/provider-requirements');
        await sendBy(how, r, 'org.admin', 'PUT', '/api/network/provider-requirements', { rows: i % 2 ? rows.slice(1)
          : [...rows, { providerType: 'LABORATORY', credentialType: 'LABORATORY_LICENCE', requiredForActivation: true, mustHaveExpiryDate: false, active: true, warningDays: [30] }] });
      } else {
        const byVerifier = ['START_REVIEW', 'VERIFY', 'ACTIVATE', 'REJECT', 'REINSTATE'].includes(step);
        await sendBy(how, r, byVerifier ? 'platform.support.admin' : 'org.admin', 'POST', `${P}/${id}/transition`,
          { action: step, ...(['REJECT', 'SUSPEND', 'TERMINATE'].includes(step) ? { notes: 'Day test reason' } : {}) }, byVerifier ? verifier : {});
      }
    },
  }),
  command({
    name: 'my shift',
    ready: () => true,
    params: fc.record({ step: fc.constantFrom('clock-in', 'break-start', 'break-end', 'clock-out', 'note', 'beat'), mode }),
    async run(m, r, { step, mode: how }) {
      if (step === 'beat') {
        await r.send('nurse', 'POST', '/api/presence/heartbeat', { currentModule: 'MY_SHIFT' });
        return;
      }
      const { shift } = await r.read('nurse', '/api/shifts/me/today');
      if (!shift) return;
      if (step === 'note') {
        await sendBy(how, r, 'nurse', 'POST', '/api/shifts/handover', { siteId: shift.site_id, departmentId: shift.department_id,
          shiftTypeId: shift.shift_type_id, shiftDate: shift.shift_date, notes: ' Bay 2 quiet; review bed 4. ' });
      } else {
        await sendBy(how, r, 'nurse', 'POST', `/api/shifts/${step}`, { shiftId: shift.id, siteId: m.main });
      }
    },
  }),
  command({
    name: 'roster',
    ready: () => true,
    params: fc.record({ step: fc.constantFrom('assign', 'cancel', 'rule', 'alert'), mode, n: fc.constantFrom(0, 1, 3) }),
    async run(m, r, { step, mode: how, n }) {
      if (step === 'assign') {
        await sendBy(how, r, 'site.admin', 'POST', '/api/shifts',
          { userId: r.users['ward.nurse'], shiftTypeId: 'demo-shift-night', siteId: m.main, shiftDate: today(), notes: '' });
      } else if (step === 'cancel') {
        const { data } = await r.read('site.admin', `/api/shifts?date=${today()}`);
        if (data.length) await r.send('site.admin', 'DELETE', `/api/shifts/${pick(data, n).id}`, {});
      } else if (step === 'rule') {
        await sendBy(how, r, 'site.admin', 'POST', '/api/shifts/coverage-rules',
          { siteId: m.main, departmentId: 'demo-dep-main-opd', role: 'NURSE', shiftTypeId: 'demo-shift-day', minimumRequired: n });
      } else {
        const { data } = await r.read('site.admin', '/api/shifts/alerts?status=ACTIVE');
        if (data.length) await r.send('site.admin', 'POST', `/api/shifts/alerts/${pick(data, n).id}/${n ? 'resolve' : 'acknowledge'}`, {});
      }
    },
  }),
  command({
    name: 'sync',
    ready: () => true,
    params: fc.record({ n: nat, step: fc.constantFrom('run', 'run', 'settle', 'seen', 'share'), keep: fc.boolean(), mode }),
    async run(m, r, { n, step, keep, mode: how }) {
      if (step === 'run') {
        await sendBy(how, r, 'reception', 'POST', '/api/desktop/sync/run', {});
      } else if (step === 'settle') {
        const open = ((await r.read('nurse', '/api/desktop/sync/conflicts')).conflicts ?? []).filter((c) => c.status === 'OPEN');
        if (open.length) {
          await sendBy(how, r, 'nurse', 'POST', `/api/desktop/sync/conflicts/${pick(open, n).id}/resolve`,
            { choice: keep ? 'KEEP_LOCAL' : 'ACCEPTED_ONLINE' });
        }
      } else if (step === 'seen') {
        const fresh = ((await r.read('reception', '/api/desktop/sync/bookings')).bookings ?? []).filter((b) => b.status === 'NEW');
        if (fresh.length) await r.send('reception', 'POST', `/api/desktop/sync/bookings/${pick(fresh, n).cloudAppointmentId}/acknowledge`, {});
      } else {
        await sendBy(how, r, 'org.admin', 'PUT', `/api/desktop/sync/settings/${pick(['patients', 'visits', 'appointments'], n)}`,
          { enabled: keep || n % 3 !== 0, includeSensitive: keep });
      }
    },
  }),
  command({
    name: 'incident',
    ready: () => true,
    params: fc.record({ k: nat, step: fc.constantFrom('report', 'move', 'move'), to: fc.constantFrom('INVESTIGATING', 'RESOLVED', 'CLOSED') }),
    async run(m, r, { k, step, to }) {
      if (step === 'report' || m.incidents.length === 0) {
        const res = await r.send('nurse', 'POST', '/api/incidents', { siteId: m.main, category: 'Needle Stick', severity: 'HIGH',
          description: 'Needle stick at the sluice' });
        if (ok(res)) m.incidents.push(res.body.id);
      } else {
        // Any step, the right one or not: only the next is taken.
        await r.send('site.admin', 'PATCH', `/api/incidents/${pick(m.incidents, k)}`, { status: to });
      }
    },
  }),
  command({
    // The administrator's data import: a small file judged, then committed, some rows new, some
    // already there from an earlier import of the day, some invalid. A visit or finding names a
    // patient the day imported (or none yet: an invalid row).
    name: 'data import',
    ready: () => true,
    params: fc.record({ n: nat, type: fc.constantFrom('PATIENTS', 'PATIENTS', 'PATIENT_VISITS', 'OPD_CLINICAL_FINDINGS', 'DRUGS', 'CONSUMABLES', 'DISEASES'),
      update: fc.boolean(), who: fc.constantFrom('org.admin', 'site.admin'), mode }),
    async run(m, r, { n, type, update, who, mode: how }) {
      const code = (k) => `DAY-${(n + k) % 12}`;
      const day = `2026-0${1 + (n % 9)}-1${n % 10}`;
      const files = {
        PATIENTS: [0, 1, 2].map((k) => ({ 'Patient Code': code(k), 'First Name': ['Amina', 'Okello', ''][k], 'Last Name': 'Importest',
          Sex: 'F', 'Date of Birth': k === 1 && n % 2 ? '1990-02-30' : '1988-05-04', Phone: `07720${n % 10}${k}111` })),
        PATIENT_VISITS: [0, 1].map((k) => ({ 'Patient Code': code(k), 'Visit Date': day, 'Visit Type': 'OPD', 'Clinical Notes': k ? 'Imported notes' : '' })),
        OPD_CLINICAL_FINDINGS: [0, 1].map((k) => ({ 'Patient Code': code(k), 'Visit Date': day, Diagnosis: 'Malaria', 'ICD Code': 'B54', Findings: 'Fever' })),
        DRUGS: [0, 1].map((k) => ({ Name: `Day Drug ${(n + k) % 5}`, SKU: `DAY-D-${(n + k) % 5}`, Unit: 'Tablet', 'Cost Price': '100',
          'Selling Price': k ? 'abc' : '250.50', 'Opening Stock': String(10 * (k + 1)), 'Batch No': `B${n}`, 'Expiry Date': '2028-01-31' })),
        CONSUMABLES: [0].map((k) => ({ Name: `Day Gauze ${(n + k) % 3}`, SKU: '', Unit: 'Roll', 'Cost Price': '500', 'Selling Price': '800', 'Opening Stock': '5' })),
        DISEASES: [0, 1].map((k) => ({ 'Disease Code': `DAY${(n + k) % 4}`, 'Disease Name': k && n % 3 === 0 ? '' : `Day fever ${(n + k) % 4}`,
          'ICD Code': `Z${(n + k) % 4}9`, Category: 'Imported' })),
      };
      const body = { type, ...(type === 'DISEASES' ? {} : { siteId: m.main }), rows: files[type], ...(update ? { updateExisting: true } : {}) };
      const preview = await r.send(who, 'POST', '/api/admin/data-import/preview', body);
      if (!ok(preview)) return;
      await sendBy(how, r, who, 'POST', '/api/admin/data-import/commit', body);
    },
  }),
  command({
    name: 'network care',
    ready: () => true,
    params: fc.record({ i: nat, mode, step: fc.constantFrom('schedule', 'cancel', 'transfer', 'reassign', 'cancel-transfer', 'policy', 'handover',
      'cancel-handover', 'publish', 'wording') }),
    async run(m, r, { i, mode: how, step }) {
      const who = 'org.admin';
      if (step === 'schedule' || step === 'cancel') {
        const { referrals } = await r.read(who, step === 'schedule' ? '/api/network/referrals?status=ACCEPTED' : '/api/network/referrals');
        const open = referrals.filter((x) => step === 'schedule' || !['CLOSED', 'CANCELLED', 'RESULT_PENDING', 'SERVICE_COMPLETED', 'ADMITTED'].includes(x.status));
        if (!open.length) return;
        const ref = pick(open, i);
        const tomorrow = new Date(Date.parse(`${today()}T07:30:00.000Z`) + 86_400_000).toISOString();
        await sendBy(how, r, who, 'POST', `/api/network/referrals/${ref.id}/${step}`,
          step === 'schedule' ? { scheduledAt: tomorrow, location: 'Main reception', instructions: 'Bring the referral letter' } : { reason: 'The patient went elsewhere' });
      } else if (['transfer', 'reassign', 'cancel-transfer'].includes(step)) {
        const { sections } = await r.read(who, '/api/network/care-continuity');
        const doctors = await r.read(who, '/api/network/care-continuity/doctors');
        if (step === 'transfer') {
          const items = [...sections.UNAVAILABLE_FOLLOW_UPS, ...sections.UNASSIGNED_REVIEWS, ...sections.PREFERRED_UNAVAILABLE];
          if (!items.length) return;
          const item = pick(items, i);
          const to = doctors.find((d) => d.id !== item.practitionerId);
          if (!to) return;
          const type = { FOLLOW_UP: 'FOLLOW_UP_TRANSFER', RESULT_REVIEW: 'RESULT_REVIEW_TRANSFER' }[item.kind] ?? 'PRACTITIONER_UNAVAILABLE';
          await sendBy(how, r, who, 'POST', '/api/network/care-transfers', { patientId: item.patientId, toPractitionerId: to.id, fromPractitionerId: item.practitionerId,
            transferType: type, ...(item.kind === 'FOLLOW_UP' ? { followUpId: item.id } : item.kind === 'RESULT_REVIEW' ? { resultId: item.id } : {}),
            reason: 'Arranged by the clinic' });
        } else {
          const waiting = [...sections.AWAITING_PATIENT, ...sections.AWAITING_DOCTOR];
          if (!waiting.length) return;
          const t = pick(waiting, i);
          const to = doctors.find((d) => d.id !== t.practitionerId);
          if (step === 'reassign' && to) await sendBy(how, r, who, 'POST', `/api/network/care-transfers/${t.id}/reassign`, { toPractitionerId: to.id });
          if (step === 'cancel-transfer') await sendBy(how, r, who, 'POST', `/api/network/care-transfers/${t.id}/cancel`, {});
        }
      } else if (step === 'policy') {
        const { policy } = await r.read(who, '/api/network/care-continuity');
        await sendBy(how, r, who, 'PUT', '/api/network/care-continuity/policy', { practitionerTransferAcceptanceRequired: policy.practitionerTransferAcceptanceRequired !== true });
      } else if (step === 'handover' || step === 'cancel-handover') {
        const bucket = step === 'handover' ? '' : '&bucket=HANDOVER_PENDING';
        const { rows } = await r.read(who, `/api/network/responsibility?page=1&limit=25${bucket}`);
        if (!rows.length) return;
        const rec = pick(rows, i);
        if (step === 'cancel-handover') {
          await sendBy(how, r, who, 'POST', `/api/network/responsibility/${rec.id}/cancel-handover`, {});
          return;
        }
        const to = (await r.read(who, '/api/network/care-continuity/doctors')).find((d) => d.id !== rec.holder.id);
        if (to) await sendBy(how, r, who, 'POST', `/api/network/responsibility/${rec.id}/handover`, { toPractitionerId: to.id, reason: ' Cover while away ' });
      } else if (step === 'publish') {
        await sendBy(how, r, who, 'POST', '/api/network/consent-templates', { consentType: 'PRACTITIONER_ACCESS', title: 'Sharing your record',
          summary: 'A network doctor may read what you choose.', body: 'You choose who may read which parts of your record, and until when.' });
      } else {
        const versions = await r.read(who, '/api/network/consent-templates');
        if (versions.length) { const v = pick(versions, i); await sendBy(how, r, who, 'PATCH', `/api/network/consent-templates/${v.id}`, { active: v.active !== true }); }
      }
    },
  }),
  command({
    name: 'workflows',
    ready: (m) => m.tasks.length > 0,
    params: fc.record({ k: nat, mode, step: fc.constantFrom('start task', 'finish task', 'comment', 'move', 'approve', 'reject', 'switch') }),
    async run(m, r, { k, mode: how, step }) {
      if (step === 'start task' || step === 'finish task') {
        await sendBy(how, r, 'nurse', 'PATCH', `/api/tasks/${pick(m.tasks, k)}`, { status: step === 'start task' ? 'IN_PROGRESS' : 'DONE' });
      } else if (step === 'comment') {
        await sendBy(how, r, 'nurse', 'POST', `/api/tasks/${pick(m.tasks, k)}/comments`, { body: 'Seen to' });
      } else if (step === 'move' && m.instances.length) {
        const stages = ['demo-wfs-2', 'demo-wfs-3', 'demo-wfs-4', 'demo-wfs-5'];
        await sendBy(how, r, 'nurse', 'PATCH', `/api/workflows/instances/${pick(m.instances, k)}/move`, { toStageId: pick(stages, k), comment: '' });
      } else if ((step === 'approve' || step === 'reject') && m.approvals.length) {
        await sendBy(how, r, 'medical.director', 'POST', `/api/approvals/${pick(m.approvals, k)}/${step}`, { decisionNotes: '' });
      } else if (step === 'switch') {
        await sendBy(how, r, 'org.admin', 'PATCH', '/api/admin/workflows/demo-wf-visit/toggle', {});
      }
    },
  }),
];

// The staff chat's writes, played at the start of every day rather than drawn among the commands:
// a command of their own would shift the day's fixed random sequence. The nurse posts in the
// site channel (one post deleted again) and writes to the doctor, the doctor calls the ward nurse
// (answered and hung up, declined, left to ring), and the doctor opens a telemedicine session and
// writes the note of a remote appointment, finalizing one.
async function staffChatDay(m, r) {
  for (const n of [1, 3]) {
    const res = await r.send('nurse', 'POST', '/api/site-chat/messages', { siteId: m.main, content: `Bed ${n} is free` });
    if (ok(res) && n % 3 === 0) await r.send('nurse', 'DELETE', `/api/site-chat/messages/${res.body.id}`, {});
  }
  await r.sendTogether('doctor', 'POST', '/api/site-chat/messages', { siteId: m.main, toUserId: r.users.nurse, content: 'Room 4, please' });
  for (const end of ['answer', 'decline', 'ring']) {
    const call = await r.send('doctor', 'POST', '/api/site-chat/calls', { calleeId: r.users['ward.nurse'], offer: '{"type":"offer","sdp":"v=0"}' });
    if (!ok(call)) continue;
    const at = `/api/site-chat/calls/${call.body.id}`;
    await r.send('doctor', 'PATCH', at, { iceCandidate: { candidate: 'candidate:1 1 udp 1 127.0.0.1 5000 typ host', sdpMid: '0', sdpMLineIndex: 0 }, isCaller: true });
    if (end === 'decline') await r.sendTwice('ward.nurse', 'PATCH', at, { status: 'declined' });
    if (end === 'answer') {
      await r.send('ward.nurse', 'PATCH', at, { status: 'active', answer: '{"type":"answer","sdp":"v=0"}' });
      await r.sendTogether('doctor', 'PATCH', at, { status: 'ended' });
    }
  }
  const list = await r.read('doctor', `/api/telemed/appointments?siteId=${m.main}`);
  for (const [i, appointment] of (Array.isArray(list) ? list : []).slice(0, 2).entries()) {
    const session = await r.send('doctor', 'POST', '/api/telemed/sessions', { appointmentId: appointment.id });
    if (ok(session)) await r.send('doctor', 'POST', `/api/telemed/sessions/${session.body.id}/end`, {});
    const note = await r.sendTwice('doctor', 'POST', '/api/telemed/encounter-summary', { appointmentId: appointment.id, plan: `Plan ${i}` });
    if (ok(note) && i === 0) await r.send('doctor', 'POST', `/api/telemed/encounter-summary/${note.body.id}/finalize`, {});
  }
  r.checkRules('the staff chat\'s day');
}

// Decision support's writes, played after the staff chat's at the start of every day for the same
// reason: the doctor asks for an analysis of a visit (its answer lost once) and rates it from two
// desks, asks for a summary and works two escalations; the medical director adds a gap rule,
// switches it off and deletes it; the administrator pastes a protocol into the knowledge base and
// switches it off; platform support edits a catalogue entry and hides and shows another.
async function decisionSupportDay(m, r) {
  const visit = m.visits[0]?.id;
  if (visit) {
    const analysis = await r.sendTwice('doctor', 'POST', `/api/cds/visits/${visit}/analyze`, { question: 'What should I rule out?', mode: 'DIFFERENTIAL' });
    await r.sendTogether('doctor', 'POST', '/api/cds/feedback', { visitId: visit, rating: 'HELPFUL', ...(ok(analysis) ? { analysisId: analysis.body.id } : {}) });
  }
  await r.send('doctor', 'POST', '/api/ai/summarize', { messages: [{ sender: 'Patient', content: 'Are my results ready?' }] });
  await r.sendTogether('doctor', 'PATCH', '/api/escalations/demo-esc-1', { status: 'ACKNOWLEDGED' });
  await r.sendTwice('doctor', 'PATCH', '/api/escalations/demo-esc-2', { status: 'RESOLVED' });
  const rule = await r.sendTwice('medical.director', 'POST', '/api/cds/gap-rules', { name: 'Missing allergy status', ruleType: 'MISSING_FIELD', isActive: true });
  if (ok(rule)) {
    await r.sendTogether('medical.director', 'PATCH', `/api/cds/gap-rules/${rule.body.id}`, { isActive: false });
    await r.sendTogether('medical.director', 'DELETE', `/api/cds/gap-rules/${rule.body.id}`, undefined);
  }
  const doc = await r.sendTwice('org.admin', 'POST', '/api/admin/kb/documents', { title: 'Hand hygiene', content: 'Wash hands.\n\nWear gloves.', departmentId: null });
  if (ok(doc)) await r.send('org.admin', 'PATCH', `/api/admin/kb/documents/${doc.body.id}`, { isActive: false });
  await r.sendTwice('platform.support.admin', 'PUT', '/api/admin/disease-catalog/demo-dx-9', { diseaseName: 'Dermatitis, unspecified', diseaseCode: 'DC-L30.9', icdCode: 'L30.9', category: 'Skin', isHidden: false });
  for (let i = 0; i < 2; i++) await r.send('platform.support.admin', 'PATCH', '/api/admin/disease-catalog/demo-dx-12/toggle-hidden', undefined);
  r.checkRules('decision support\'s day');
}

// The network's offerings and agreements, played after decision support's at the start of every day
// for the same reason: the administrator adds a catalogue entry (twice sent) and switches it off and
// on, publishes the hospital's own catalogue, offers the chest X-ray at the maternity home (twice
// sent), prices, activates and edits it (the change pending, then rejected, then approved), shows it
// and stops its bookings, adds and activates every own service, removes one, pauses the hospital's
// bookings; she drafts an agreement (twice sent), uploads its main document, sends it, cancels
// another draft, activates the accepted one and terminates a live one, and switches the policy.
async function networkServicesDay(m, r) {
  const who = 'org.admin';
  const N = '/api/network';
  const entry = await r.sendTwice(who, 'POST', `${N}/service-catalog`, { serviceCode: 'DAY-ECG', serviceName: 'Electrocardiogram', serviceType: 'PROCEDURE',
    serviceCategory: 'DIAGNOSTICS', specialty: 'Cardiology', description: null });
  if (ok(entry)) {
    await r.sendTogether(who, 'PATCH', `${N}/service-catalog/${entry.body.id}`, { active: false });
    await r.send(who, 'PATCH', `${N}/service-catalog/${entry.body.id}`, { active: true });
  }
  await r.sendTwice(who, 'POST', `${N}/service-catalog/import-internal`, {});
  const P = `${N}/providers/demo-npp-4`;
  const x = await r.sendTwice(who, 'POST', `${P}/services`, { catalogServiceId: 'demo-nsc-xray', locationId: 'demo-npl-5', pricingType: 'FIXED',
    cashPrice: 40000, currency: 'UGX', pricingConfig: {} });
  if (ok(x)) {
    const at = `${N}/provider-services/${x.body.id}`;
    await r.sendTwice(who, 'POST', `${at}/activate`, {});
    await r.sendTogether(who, 'PATCH', at, { cashPrice: 42500.5 });
    await r.send(who, 'POST', `${at}/reject`, { reason: 'Price not agreed' });
    await r.send(who, 'PATCH', at, { cashPrice: 41000, pricingType: 'PER_KM', pricingConfig: { baseFee: 10000, perKm: 500, surcharge: { label: '', kind: 'FLAT', value: 5000 } } });
    await r.sendTwice(who, 'POST', `${at}/approve`, {});
    await r.sendTogether(who, 'POST', `${P}/services/visibility`, { ids: [x.body.id], visible: true });
    await r.send(who, 'POST', `${P}/services/visibility`, { ids: [x.body.id], acceptsRequests: false });
  }
  await r.sendTwice(who, 'POST', `${P}/services/add-all`, { locationId: 'demo-npl-5' });
  await r.sendTogether(who, 'POST', `${P}/services/activate-all`, {});
  const list = await r.read(who, `${P}/services`);
  const extra = (list?.data ?? []).find((o) => o.serviceName !== 'Chest X-ray');
  if (extra) await r.sendTwice(who, 'POST', `${P}/services/remove`, { ids: [extra.id] });
  await r.sendTwice(who, 'PUT', `${P}/booking-participation`, { status: 'SUSPENDED', reason: 'Paused for the day\'s test' });

  const made = await r.sendTwice(who, 'POST', `${N}/providers/demo-npp-2/agreements`, { agreementReference: 'DAY-AGR-1', agreementType: 'REFERRAL_PARTNER_AGREEMENT',
    agreementVersion: 'v1', effectiveDate: new Date().toISOString().slice(0, 10), commercialModel: 'NO_COMMERCIAL_FEE', dataSharingRequired: false,
    slaRequired: false, digitalAcceptanceRequired: true });
  if (ok(made)) {
    const at = `${N}/provider-agreements/${made.body.id}`;
    await r.send(who, 'POST', `${at}/documents`, undefined, { form: form({ kind: 'MAIN' }, { name: 'agreement.pdf', type: 'application/pdf', bytes: SMALL_PDF }) });
    await r.sendTwice(who, 'POST', `${at}/send`, {});
  }
  await r.sendTogether(who, 'POST', `${N}/provider-agreements/demo-nagr-9/cancel`, { reason: 'Drafted twice' });
  await r.sendTwice(who, 'POST', `${N}/provider-agreements/demo-nagr-5/activate`, {});
  await r.sendTwice(who, 'POST', `${N}/provider-agreements/demo-nagr-2/terminate`, { terminationDate: new Date().toISOString().slice(0, 10), reason: 'Merged into the hospital\'s own' });
  await r.sendTogether(who, 'PUT', `${N}/provider-agreement-policy`, { providerAgreementRequired: true });
  r.checkRules('the network offerings\' and agreements\' day');
}

// The platform's day, played after the network's at the start of every day (a fixed list, so that the
// random commands stay those the other areas were tried with): the support staff keep the medicines
// catalogue (a medicine added, suspended, reinstated, recalled and cleared, images decided), review
// the network's documentation (exceptions, the case, the patterns), run the compliance rules (a rule
// switched and deleted, renewals, the search console disconnected) and the register (a document, a
// version, decisions on the present wording, a published version assigned).
async function platformDay(m, r) {
  const who = 'platform.support.admin';
  const M = '/api/network/pharmacy/medicines';
  const D = '/api/network-documentation';
  const C = '/api/compliance';
  const medicine = await r.sendTwice(who, 'POST', M, { medicineCode: 'DAY-1', genericName: 'Day medicine', strength: '5 mg', formulation: 'Tablet', packSize: '10', classification: 'OTC' });
  if (ok(medicine)) {
    await r.sendTogether(who, 'PATCH', `${M}/${medicine.body.id}`, { active: false, statusReason: 'Held for the day' });
    await r.sendTwice(who, 'PATCH', `${M}/${medicine.body.id}`, { active: true });
    await r.sendTogether(who, 'POST', `${M}/${medicine.body.id}/recall`, { reason: 'Batch recalled for the day' });
    await r.send(who, 'POST', `${M}/${medicine.body.id}/recall`, { recalled: false });
  }
  await r.sendTwice(who, 'POST', '/api/network/pharmacy/image-submissions/demo-img-1/decision', { approve: true });
  await r.sendTogether(who, 'POST', '/api/network/pharmacy/image-submissions/demo-img-2/decision', { approve: false, reason: 'Label unreadable' });
  await r.sendTogether(who, 'POST', `${D}/exceptions/demo-nwo-5/review`, { decision: 'APPROVE', note: 'Transfer confirmed' });
  await r.sendTwice(who, 'POST', `${D}/cases/demo-visit-network-1/review`, { status: 'UNDER_REVIEW', note: 'Chasing the pharmacy record' });
  await r.sendTogether(who, 'POST', `${D}/pattern-reviews/pattern-inpatient/review`, { note: 'Reviewed by management' });
  await r.sendTogether(who, 'POST', `${C}/assignment-rules/demo-rule-2/activate`, {});
  await r.sendTwice(who, 'POST', `${C}/assignment-rules/demo-rule-2/deactivate`, {});
  await r.sendTogether(who, 'DELETE', `${C}/assignment-rules/demo-rule-3`, undefined);
  await r.sendTwice(who, 'POST', `${C}/assignment-renewals/process`, {});
  await r.sendTogether(who, 'DELETE', '/api/platform/seo/gsc/connection', undefined);
  await r.sendTwice(who, 'POST', `${C}/documents`, { code: 'DAY_POLICY', title: 'Day policy', documentClass: 'SOP', audiences: ['STAFF'],
    requiresAcknowledgement: true, requiresAcceptance: false, publiclyVisible: false });
  await r.sendTogether(who, 'POST', `${C}/documents/demo-cdoc-conduct/versions`, {});
  for (const decision of ['APPROVED', 'CHANGES_REQUESTED', 'COMMENT']) {
    await r.sendTwice(who, 'POST', `${C}/versions/demo-cdoc-hygiene-v1/approvals`, { approvalType: 'OWNER', decision, contentHash: null, comments: 'Checked on the ward', evidenceReference: '' });
  }
  await r.sendTogether(who, 'POST', `${C}/documents/demo-cdoc-dpa/assignments`, { targets: [{ type: 'ROLE', id: 'NURSE' }], dueAt: '2027-02-01' });
  r.checkRules('the platform\'s day');
}

// Writes every day CI plays must have saved at least once, so that a change that makes a
// command fail for good (a field renamed, a role refused) is seen rather than silently skipped.
const MUST_SAVE = [
  'POST /api/patients', 'POST /api/visits', 'POST /api/visits/:id/triage', 'POST /api/visits/:id/lab-orders',
  'POST /api/radiology-orders', 'POST /api/prescription-items', 'POST /api/invoices', 'POST /api/invoices/:id/items',
  'POST /api/invoices/:id/payments', 'POST /api/group-accounts/:id/charge', 'POST /api/group-accounts/:id/deposit',
  'POST /api/patients/:id/wallet/deposit', 'PUT /api/invoices/:id/payers', 'POST /api/claims/batch', 'POST /api/finance/refunds',
  'PATCH /api/finance/refunds/:id/approve', 'PATCH /api/finance/refunds/:id/pay', 'POST /api/invoices/:id/refund',
  'POST /api/admissions', 'POST /api/inpatients/transfer', 'PATCH /api/admissions/:id', 'POST /api/inpatients/:id/finalize-invoice',
  'POST /api/theatre/bookings', 'POST /api/theatre/bookings/:id/consumables', 'POST /api/theatre/bookings/:id/generate-invoice',
  'POST /api/physio/sessions', 'POST /api/mortuary/releases', 'POST /api/finance/shifts/open', 'POST /api/expenditures',
  'POST /api/finance/other-income', 'POST /api/network/practitioners', 'POST /api/shifts/clock-in', 'POST /api/shifts/handover',
  'POST /api/shifts',
  'PATCH /api/tasks/:id', 'PATCH /api/workflows/instances/:id/move', 'POST /api/approvals/:id/approve',
  'POST /api/site-chat/messages', 'POST /api/site-chat/calls', 'PATCH /api/site-chat/calls/:id', 'POST /api/telemed/sessions',
  'POST /api/telemed/encounter-summary',
  'POST /api/cds/visits/:id/analyze', 'POST /api/cds/feedback', 'PATCH /api/escalations/:id', 'POST /api/cds/gap-rules',
  'PATCH /api/cds/gap-rules/:id', 'DELETE /api/cds/gap-rules/:id', 'POST /api/admin/kb/documents', 'PATCH /api/admin/kb/documents/:id',
  'PUT /api/admin/disease-catalog/:id', 'PATCH /api/admin/disease-catalog/:id/toggle-hidden',
  'POST /api/admin/data-import/commit',
  'POST /api/network/service-catalog', 'POST /api/network/providers/:id/services', 'PATCH /api/network/provider-services/:id',
  'POST /api/network/provider-services/:id/approve', 'POST /api/network/providers/:id/agreements', 'POST /api/network/provider-agreements/:id/send',
];

// A logged request's route: its method and path with record ids as ":id".
const routeOf = (line) => line.replace(/ → .*/, '').replace(/^\S+ /, '')
  .replace(/\/(?:[0-9a-f]{8}-[0-9a-f-]{27,}|[A-Za-z]+-[A-Za-z0-9-]*[0-9][A-Za-z0-9-]*|SHF-[A-Z0-9]+)(?=\/|$)/g, '/:id');

test('a clinic day of random work by every role keeps every record in agreement', { timeout: 30 * 60_000 }, async (t) => {
  const day = await openDay(t);
  // CI plays the same days each time; asking for more days plays new ones.
  const seed = process.env.CLINIC_DAY_SEED ? Number(process.env.CLINIC_DAY_SEED)
    : (process.env.CLINIC_DAY_RUNS ? undefined : 20261217);
  const replayPath = process.env.CLINIC_DAY_PATH || undefined;
  const ran = [];
  await fc.assert(
    fc.asyncProperty(fc.commands(COMMANDS, { maxCommands: STEPS, size: 'max' }), async (cmds) => {
      const real = await startRun(t, day);
      try {
        await staffChatDay(newModel(day.ids), real);
        await decisionSupportDay(newModel(day.ids), real);
        await networkServicesDay(newModel(day.ids), real);
        await platformDay(newModel(day.ids), real);
        await fc.asyncModelRun(() => ({ model: newModel(day.ids), real }), cmds);
      } finally {
        ran.push(...real.log);
        await real.stop();
      }
    }),
    { numRuns: RUNS, seed, path: replayPath, endOnFailure: false, verbose: 1 },
  );
  const saved = new Set(ran.filter((line) => / → 2\d\d/.test(line)).map(routeOf));
  if (process.env.CLINIC_DAY_LOG) t.diagnostic(ran.join('\n'));
  assert.deepEqual(MUST_SAVE.filter((route) => !saved.has(route)), [], 'writes the day never saved');
});
