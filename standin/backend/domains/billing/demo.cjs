'use strict';
// Demo billing: a day of invoices at the main site in every status (cash,
// insured with a co-pay, paid from accounts), two visits waiting for an
// invoice, patients with wallets and family, corporate and antenatal
// accounts. Fixed ids: a second run keeps what is there.

const { cents, shillings } = require('./money.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const anc = require('./anc-packages.cjs');

const FIRST = ['Grace', 'Moses', 'Aisha', 'Peter', 'Ruth', 'Joseph', 'Sarah', 'David', 'Esther', 'Isaac',
  'Miriam', 'Samuel', 'Brenda', 'Ivan', 'Lydia', 'Ronald', 'Harriet', 'Denis', 'Juliet', 'Patrick'];
const LAST = ['Namubiru', 'Okello', 'Nakato', 'Ssemwanga', 'Atim', 'Mugisha', 'Achieng', 'Kato', 'Nansubuga',
  'Opio', 'Babirye', 'Wasswa', 'Akello', 'Tumusiime', 'Nalwoga'];
const SERVICES = [
  ['Consultation (General OPD)', 20000], ['Full Blood Count', 15000], ['Malaria RDT', 8000], ['Chest X-ray', 45000],
  ['Amoxicillin 500mg x21', 10500], ['Urinalysis', 6000], ['Ultrasound (Obstetric)', 60000], ['Dressing', 12500.5],
  ['Paracetamol 500mg x20', 2000], ['Specialist Review', 50000],
];
const TYPES = ['OPD', 'OPD', 'OPD', 'EMERGENCY', 'ANC', 'IPD'];

const pad = (n, w = 3) => String(n).padStart(w, '0');

// The scheme that shares the demo's invoice number i, if any, and its portion of a total.
const schemeOf = (i) => (i < 2 ? null : i % 8 === 0 ? 'bill-sch-jubilee' : i % 11 === 0 ? 'bill-sch-aar' : null);
const schemePortion = (scheme, total) => Math.round(total * (scheme === 'bill-sch-jubilee' ? 0.8 : 0.5));

function put(store, collection, parentId, record) {
  if (store.get(collection, parentId, record.id)) return false;
  store.insert(collection, parentId, record);
  return true;
}

function seedDemo({ store, at, sites }) {
  const { main, other } = sites;
  const stamp = (minutesAgo) => new Date(Date.parse(at) - minutesAgo * 60_000).toISOString();
  if (main && main.settings?.usdRate === undefined) {
    store.update('sites', '', { ...main, settings: { ...(main.settings ?? {}), usdRate: 3650 }, updatedAt: at });
  }
  // The other site keeps no rate: the client's own default is used there.

  const patients = [];
  for (let i = 1; i <= 40; i += 1) {
    const insured = i % 4 === 0;
    const p = {
      id: `bill-p${pad(i)}`, patientCode: `PT-${pad(1000 + i, 5)}`, firstName: FIRST[i % FIRST.length],
      lastName: LAST[(i * 7) % LAST.length], phone: `+25670${pad(1000000 + i * 7919, 7)}`,
      email: `patient${i}@mail.example`, siteId: main.id,
      insurance: insured ? { insurerName: 'Jubilee Health', policyNumber: `JH-${pad(i, 6)}`, coveragePercentage: 80, patientPercentage: 20 } : null,
      createdAt: stamp(100000 + i), updatedAt: at,
    };
    put(store, 'patients', '', p);
    patients.push(p);
  }
  const brief = (p) => ({ id: p.id, firstName: p.firstName, lastName: p.lastName, patientCode: p.patientCode, phone: p.phone, email: p.email });

  // Wallets with some history.
  for (const [i, balance] of [[1, 150000], [2, 25000], [5, 80000], [8, 5000]]) {
    const p = patients[i - 1];
    if (put(store, 'wallets', '', { id: p.id, patientId: p.id, balance, createdAt: stamp(5000), updatedAt: at })) {
      put(store, 'wallets/transactions', p.id, { id: `${p.id}-dep1`, walletId: p.id, type: 'DEPOSIT', amount: balance + 20000,
        description: 'Cash deposit', method: 'CASH', siteId: p.siteId, createdAt: stamp(4000), updatedAt: stamp(4000) });
      put(store, 'wallets/transactions', p.id, { id: `${p.id}-pay1`, walletId: p.id, type: 'PAYMENT', amount: 20000,
        description: 'Earlier visit', createdAt: stamp(3000), updatedAt: stamp(3000) });
    }
  }

  // Two wallets in overdraft within their limits, each history ending at its balance.
  for (const [i, balance, creditLimit, deposit] of [[11, -45000, 100000, 5000], [14, -1200, 5000, 0]]) {
    const p = patients[i - 1];
    if (!put(store, 'wallets', '', { id: p.id, patientId: p.id, balance, creditLimit, createdAt: stamp(5000), updatedAt: at })) continue;
    if (deposit > 0) {
      put(store, 'wallets/transactions', p.id, { id: `${p.id}-dep1`, walletId: p.id, type: 'DEPOSIT', amount: deposit,
        description: 'Cash deposit', method: 'CASH', siteId: p.siteId, createdAt: stamp(4500), updatedAt: stamp(4500) });
    }
    put(store, 'wallets/transactions', p.id, { id: `${p.id}-pay1`, walletId: p.id, type: 'PAYMENT', amount: deposit - balance,
      description: 'Earlier visit', createdAt: stamp(3500), updatedAt: stamp(3500) });
  }

  // A wallet spent down to 0 at the main site, and at the satellite clinic one in credit, one at 0
  // and one overdrawn within its limit; each history ends at its balance.
  const walletWithHistory = (p, { balance, creditLimit = 0, deposit, paid }) => {
    if (!put(store, 'wallets', '', { id: p.id, patientId: p.id, balance, creditLimit, createdAt: stamp(6000), updatedAt: at })) return;
    put(store, 'wallets/transactions', p.id, { id: `${p.id}-dep1`, walletId: p.id, type: 'DEPOSIT', amount: deposit,
      description: 'Cash deposit', method: 'CASH', siteId: p.siteId, createdAt: stamp(5500), updatedAt: stamp(5500) });
    put(store, 'wallets/transactions', p.id, { id: `${p.id}-pay1`, walletId: p.id, type: 'PAYMENT', amount: paid,
      description: 'Earlier visit', createdAt: stamp(2500), updatedAt: stamp(2500) });
  };
  walletWithHistory(patients[16], { balance: 0, deposit: 30000, paid: 30000 });
  if (other) {
    const clinicPatients = [[41, 'Agnes', 'Kyomuhendo'], [42, 'Robert', 'Byaruhanga'], [43, 'Florence', 'Nabirye']].map(([i, firstName, lastName]) => {
      const p = { id: `bill-p${pad(i)}`, patientCode: `PT-${pad(1000 + i, 5)}`, firstName, lastName, phone: `+25678${pad(2000000 + i * 7919, 7)}`,
        email: null, siteId: other.id, insurance: null, createdAt: stamp(100000 + i), updatedAt: at };
      put(store, 'patients', '', p);
      return p;
    });
    walletWithHistory(clinicPatients[0], { balance: 60000, deposit: 75000, paid: 15000 });
    walletWithHistory(clinicPatients[1], { balance: 0, deposit: 40000, paid: 40000 });
    walletWithHistory(clinicPatients[2], { balance: -18000, creditLimit: 50000, deposit: 12000, paid: 30000 });
  }

  // Group accounts: two family accounts for patient 3, a corporate one, an antenatal package, and
  // one in arrears.
  const accounts = [
    { id: 'bill-ga-family1', name: 'Okello Family', type: 'FAMILY', ownerName: 'Moses Okello', status: 'ACTIVE',
      balance: 300000, creditLimit: 100000, memberPatientIds: ['bill-p003', 'bill-p006', 'bill-p009'] },
    { id: 'bill-ga-family2', name: 'Nakato Household', type: 'FAMILY', ownerName: 'Aisha Nakato', status: 'ACTIVE',
      balance: 120000, creditLimit: 0, memberPatientIds: ['bill-p003', 'bill-p012'] },
    { id: 'bill-ga-corp', name: 'Kampala Breweries Staff', type: 'CORPORATE', ownerName: 'HR Office', status: 'ACTIVE',
      balance: 2500000, creditLimit: 1000000, memberPatientIds: ['bill-p006', 'bill-p015', 'bill-p018'] },
    { id: 'bill-ga-susp', name: 'Old Employer Scheme', type: 'CORPORATE', ownerName: 'Closed', status: 'SUSPENDED',
      balance: 0, creditLimit: 0, memberPatientIds: ['bill-p006'] },
    { id: 'bill-ga-arrears', name: 'Nalwoga Family', type: 'FAMILY', ownerName: 'Lydia Nalwoga', ownerPhone: '+256772555010', status: 'OVERDUE',
      balance: -150000, creditLimit: 200000, memberCount: 2, memberPatientIds: ['bill-p021', 'bill-p022'] },
    { id: 'bill-ga-anc', name: 'ANC Package', type: 'ANC', ownerName: 'Ruth Atim', status: 'ACTIVE', ancPackageName: 'Antenatal Standard',
      balance: 400000, creditLimit: 0, memberPatientIds: ['bill-p005'] },
  ];
  for (const a of accounts) put(store, 'group-accounts', '', { ...a, siteId: main.id, createdAt: stamp(9000), updatedAt: at });

  // The ledgers that explain the balances the accounts above start from (the corporate account's
  // year of statements follows): an opening deposit, or the earlier visits charged to an account
  // in arrears.
  const opening = [
    ['bill-ga-family1', 'DEPOSIT', 300000, { reference: 'Opening deposit', method: 'CASH' }],
    ['bill-ga-family2', 'DEPOSIT', 120000, { reference: 'Opening deposit', method: 'MOMO_MANUAL' }],
    ['bill-ga-arrears', 'CHARGE', 150000, { notes: 'Earlier visits', patientId: 'bill-p021', patientName: `${patients[20].firstName} ${patients[20].lastName}` }],
    ['bill-ga-anc', 'DEPOSIT', 400000, { reference: 'Opening deposit', method: 'CASH' }],
  ];
  for (const [accountId, type, amount, extra] of opening) {
    put(store, 'group-account-transactions', '', {
      id: `${accountId}-tx001`, accountId, type, amount, balanceAfter: type === 'DEPOSIT' ? amount : -amount, performerName: 'Demo Cashier',
      createdAt: stamp(8900), updatedAt: stamp(8900), ...extra,
    });
  }

  // The corporate account's statement: a year of monthly top-ups and staff visits charged to it,
  // ending at its balance.
  const corp = accounts.find((a) => a.id === 'bill-ga-corp');
  const lines = [];
  // From 0: the first top-up smaller, so that the year ends at the balance.
  for (let m = 0; m < 12; m += 1) {
    lines.push({ type: 'DEPOSIT', amount: m === 0 ? 460000 : 540000, reference: `Bank transfer ${pad(m + 1, 2)}`, method: 'BANK' });
    for (let k = 0; k < 5; k += 1) {
      const p = patients[[5, 14, 17][(m + k) % 3]];
      lines.push({ type: 'CHARGE', amount: 60000 + 2500 * k, patient: p, reference: `INV-C${pad(m * 5 + k + 1, 4)}` });
    }
  }
  // Balances backwards from today's, so the last line ends where the account stands.
  let after = cents(corp.balance);
  const dated = lines.map((l, i) => ({ ...l, minutesAgo: (lines.length - i) * 1440 * 5 })).reverse().map((l) => {
    const line = { ...l, balanceAfter: shillings(after) };
    after += l.type === 'DEPOSIT' ? -cents(l.amount) : cents(l.amount);
    return line;
  });
  dated.forEach((l, i) => {
    put(store, 'group-account-transactions', '', {
      id: `bill-ga-corp-tx${pad(i + 1)}`, accountId: corp.id, type: l.type, amount: l.amount, balanceAfter: l.balanceAfter,
      invoiceNumber: l.type === 'CHARGE' ? l.reference : null, reference: l.type === 'DEPOSIT' ? l.reference : null, method: l.method ?? null,
      patientId: l.patient?.id ?? null, patientName: l.patient ? `${l.patient.firstName} ${l.patient.lastName}` : '',
      performerName: 'Demo Cashier', createdAt: stamp(l.minutesAgo), updatedAt: stamp(l.minutesAgo),
    });
  });

  // Antenatal package accounts at both sites, their due dates counted from the seeding day: past,
  // today, in 3 and in 20 days; each with its opening deposit and, for some, a charge since.
  const day = (offset) => new Date(Date.parse(at) + offset * 86_400_000).toISOString().slice(0, 10);
  const mothers = [
    ['bill-anc-m1', 'Winnie', 'Nabirye', main, -6, 'ANC Package 2', 450000, 510000, 60000],
    ['bill-anc-m2', 'Harriet', 'Auma', main, 0, 'ANC Package 1', 300000, 200000, 45000],
    ['bill-anc-m3', 'Joan', 'Kyomuhendo', main, 3, 'ANC Package 3', 650000, 100000, 0],
    ['bill-anc-m4', 'Stella', 'Adong', other ?? main, 20, 'ANC Package 1', 300000, 150000, 0],
    ['bill-anc-m5', 'Prossy', 'Namatovu', other ?? main, 3, null, null, 0, 0],
  ];
  mothers.forEach(([id, firstName, lastName, site, offset, pkg, price, deposited, charged], k) => {
    put(store, 'patients', '', { id, patientCode: `PT-${pad(2000 + k, 5)}`, firstName, lastName, sex: 'FEMALE',
      phone: `+25678${pad(4000000 + k * 7127, 7)}`, siteId: site.id, createdAt: stamp(200000 + k), updatedAt: at });
    const balance = shillings(cents(deposited) - cents(charged));
    const account = { id: `${id}-anc`, name: `ANC — ${firstName} ${lastName}`, type: 'ANC', status: 'ACTIVE',
      ownerName: `${firstName} ${lastName}`, balance, creditLimit: 0, memberPatientIds: [id], linkedPatientId: id,
      dueDate: day(offset), ancPackageName: pkg, ancPackageAmount: price, siteId: site.id, createdAt: stamp(60000 - k), updatedAt: at };
    if (!put(store, 'group-accounts', '', account)) return;
    const line = (n, type, amount, after, minutesAgo, extra) => put(store, 'group-account-transactions', '', {
      id: `${id}-tx${n}`, accountId: account.id, type, amount, balanceAfter: after, patientId: id,
      patientName: `${firstName} ${lastName}`, performerName: 'Demo Cashier', createdAt: stamp(minutesAgo), updatedAt: stamp(minutesAgo), ...extra });
    if (deposited > 0) line(1, 'DEPOSIT', deposited, deposited, 50000, { reference: `Opening ${pad(k + 1, 2)}`, method: 'CASH', notes: 'Opening deposit' });
    if (charged > 0) line(2, 'CHARGE', charged, balance, 9000, { notes: 'Obstetric ultrasound and antenatal profile' });
  });

  // 120 invoices of today, each with its visit. They are spread over the 8½ hours before the seed,
  // squeezed after the clinic's (local) midnight when the day is younger than that, so early in the
  // morning none of them falls on yesterday and today's queues still hold them.
  const seeded = new Date(at);
  const midnight = new Date(seeded);
  midnight.setHours(0, 0, 0, 0);
  const squeeze = Math.max(0, Math.min(1, ((seeded - midnight) / 60_000 - 1) / (120 * 4 + 30)));
  const today = (minutesAgo) => stamp(minutesAgo * squeeze);
  const localDate = (iso) => {
    const d = new Date(iso);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  };
  let made = 0;
  for (let i = 1; i <= 120; i += 1) {
    const p = patients[(i * 13) % patients.length];
    const insured = Boolean(p.insurance) && i % 2 === 0;
    const type = TYPES[i % TYPES.length];
    const visit = {
      id: `bill-v${pad(i)}`, visitCode: `V-${pad(2400 + i, 5)}`, siteId: main.id, patientId: p.id, patient: brief(p),
      visitType: i % 17 === 0 ? undefined : type, status: 'BILLED', billMode: insured ? 'INSURANCE' : (i % 9 === 0 ? 'MPESA' : 'CASH'),
      coPayPercent: insured ? 20 : null, memberCardNo: insured ? `MC-${pad(i, 5)}` : undefined,
      claimReferenceNo: insured ? `CLM-${pad(i, 5)}` : undefined, insurerName: insured ? 'Jubilee Health' : undefined,
      toSeeDoctorName: 'Dr. Ivan Tumusiime', visitDate: localDate(today(i * 4)), createdAt: today(i * 4 + 30), updatedAt: at,
    };
    put(store, 'visits', '', visit);
    const items = [];
    const count = 1 + (i % 4);
    for (let k = 0; k < count; k += 1) {
      const [description, price] = SERVICES[(i + k * 3) % SERVICES.length];
      const quantity = k === 2 ? 2 : 1;
      items.push({ id: `bill-i${pad(i)}-${k + 1}`, description, quantity, unitPrice: price,
        lineTotal: shillings(cents(price) * quantity), payerType: 'PATIENT' });
    }
    const total = items.reduce((s, it) => s + cents(it.lineTotal), 0);
    const mode = i % 10; // 0-3 open, 4-5 part paid, 6-8 paid, 9 void
    const id = `bill-inv${pad(i)}`;
    const payments = [];
    // The patient of a split invoice pays at most their own share (the split follows below).
    const scheme = schemeOf(i);
    const patientShare = scheme && mode !== 9 ? total - schemePortion(scheme, total) : total;
    if (mode >= 4 && mode <= 8) {
      const amount = Math.min(patientShare, mode <= 5 ? Math.round(total / 3 / 100) * 100 : total);
      payments.push({ id: `PMT-${pad(i, 4)}A`, amount: shillings(amount), method: i % 3 === 0 ? 'MOMO_MANUAL' : 'CASH',
        reference: i % 3 === 0 ? `Mobile: 0772${pad(i, 6)} | MoMo Ref: MP${pad(i * 31, 8)}` : null });
    }
    const paid = payments.reduce((s, x) => s + cents(x.amount), 0);
    const status = mode === 9 ? 'VOID' : mode === 0 && i % 20 === 0 ? 'DRAFT' : paid === 0 ? 'ISSUED' : paid >= total ? 'PAID' : 'PART_PAID';
    const invoice = {
      id, invoiceNumber: `INV-${pad(i, 6)}`, siteId: main.id, visitId: visit.id, visitType: visit.visitType ?? null,
      visitCode: visit.visitCode, patientId: p.id, patient: brief(p), status, items,
      totalAmount: shillings(total), totalPaid: shillings(paid), paidAmount: shillings(paid), balance: shillings(total - paid),
      createdAt: today(i * 4), updatedAt: at,
    };
    if (put(store, 'invoices', '', invoice)) {
      made += 1;
      for (const pay of payments) {
        put(store, 'invoices/payments', id, { ...pay, invoiceId: id, siteId: main.id, receivedAt: today(i * 4 - 10),
          createdAt: today(i * 4 - 10), updatedAt: at });
      }
    }
  }

  // Payer splits: some insured invoices go 80% to their insurer, a few others half to a second
  // scheme; the payer desk's claims batch these portions.
  for (let i = 2; i <= 120; i += 1) {
    const scheme = schemeOf(i);
    if (!scheme) continue;
    const invoice = store.get('invoices', '', `bill-inv${pad(i)}`);
    if (!invoice || invoice.status === 'VOID' || invoice.payers) continue;
    const total = (invoice.items ?? []).reduce((s, it) => s + cents(it.lineTotal), 0);
    const portion = schemePortion(scheme, total);
    store.update('invoices', '', { ...invoice, payers: [
      { payerType: 'SCHEME', schemeId: scheme, portionAmount: shillings(portion) },
      { payerType: 'PATIENT', schemeId: null, portionAmount: shillings(total - portion) },
    ] });
  }

  // The catalogue (one service without a price) and the schemes. The laboratory tests among the
  // services are set-up's own entries, not written twice.
  orgsetup.demoLaboratoryTests(store, sites, at);
  SERVICES.forEach(([name, price], k) => {
    if (orgsetup.serviceNamed(store, main.id, name, (category) => category === 'LABORATORY')) return;
    put(store, 'service-catalog', '', { id: `bill-svc${pad(k + 1)}`, name, price, siteId: main.id, createdAt: at, updatedAt: at });
  });
  put(store, 'service-catalog', '', { id: 'bill-svc-free', name: 'Follow-up review', price: null, siteId: main.id, createdAt: at, updatedAt: at });
  for (const [id, name, isActive] of [['bill-sch-jubilee', 'Jubilee Health', true], ['bill-sch-aar', 'AAR Insurance', true],
    ['bill-sch-old', 'Retired Staff Scheme', false]]) {
    put(store, 'schemes', '', { id, name, isActive, createdAt: at, updatedAt: at });
  }

  // Two visits waiting for billing with no invoice.
  const waiting = [
    { id: 'bill-wait1', visitCode: 'V-02601', visitType: 'OPD', p: patients[1] },
    { id: 'bill-wait2', visitCode: 'V-02602', visitType: 'IPD', p: patients[6], ipdWard: 'Ward B', ipdBed: '12' },
  ];
  for (const w of waiting) {
    put(store, 'visits', '', {
      id: w.id, visitCode: w.visitCode, visitType: w.visitType, siteId: main.id, patientId: w.p.id, patient: brief(w.p),
      status: 'WAITING_BILLING', billMode: 'CASH', ipdWard: w.ipdWard, ipdBed: w.ipdBed,
      toSeeServiceName: 'Consultation (General OPD)', toSeeServiceFee: 20000,
      visitDate: at.slice(0, 10), createdAt: stamp(20), updatedAt: at,
    });
  }
  // A visit still in consultation for the patient of the two family accounts, admitted on a
  // ward (inpatient's demo), with an issued invoice of 100,000 to charge to those accounts.
  const member = patients[2];
  put(store, 'visits', '', {
    id: 'bill-ward-v1', visitCode: 'V-02701', visitType: 'IPD', siteId: main.id, patientId: member.id, patient: brief(member),
    status: 'IN_CONSULT', billMode: 'CASH', toSeeDoctorName: 'Dr. Ivan Tumusiime', visitDate: stamp(1800).slice(0, 10),
    createdAt: stamp(1800), updatedAt: at,
  });
  const wardItems = [
    { id: 'bill-ward-i1', description: 'Consultation (General OPD)', quantity: 1, unitPrice: 20000, lineTotal: 20000, payerType: 'PATIENT' },
    { id: 'bill-ward-i2', description: 'Specialist Review', quantity: 1, unitPrice: 50000, lineTotal: 50000, payerType: 'PATIENT' },
    { id: 'bill-ward-i3', description: 'Full Blood Count', quantity: 2, unitPrice: 15000, lineTotal: 30000, payerType: 'PATIENT' },
  ];
  put(store, 'invoices', '', {
    id: 'bill-ward-inv', invoiceNumber: 'INV-002701', siteId: main.id, visitId: 'bill-ward-v1', visitType: 'IPD',
    visitCode: 'V-02701', patientId: member.id, patient: brief(member), status: 'ISSUED', items: wardItems,
    totalAmount: 100000, totalPaid: 0, paidAmount: 0, balance: 100000, createdAt: stamp(1700), updatedAt: at,
  });

  // A paid invoice with a line of three units, for the finance office's refund requests.
  const buyer = patients[3];
  put(store, 'visits', '', {
    id: 'bill-fin-v1', visitCode: 'V-02801', visitType: 'OPD', siteId: main.id, patientId: buyer.id, patient: brief(buyer),
    status: 'BILLED', billMode: 'CASH', toSeeDoctorName: 'Dr. Ivan Tumusiime', visitDate: stamp(240).slice(0, 10),
    createdAt: stamp(240), updatedAt: at,
  });
  const finItems = [
    { id: 'bill-fin-i1', description: 'Consultation (General OPD)', quantity: 1, unitPrice: 20000, lineTotal: 20000, payerType: 'PATIENT' },
    { id: 'bill-fin-i2', description: 'Amoxicillin 500mg x21', quantity: 3, unitPrice: 10500, lineTotal: 31500, payerType: 'PATIENT' },
  ];
  if (put(store, 'invoices', '', {
    id: 'bill-fin-inv', invoiceNumber: 'INV-002801', siteId: main.id, visitId: 'bill-fin-v1', visitType: 'OPD',
    visitCode: 'V-02801', patientId: buyer.id, patient: brief(buyer), status: 'PAID', items: finItems,
    totalAmount: 51500, totalPaid: 51500, paidAmount: 51500, balance: 0, createdAt: stamp(230), updatedAt: at,
  })) {
    put(store, 'invoices/payments', 'bill-fin-inv', { id: 'PMT-FIN-0001', invoiceId: 'bill-fin-inv', siteId: main.id, amount: 51500,
      method: 'CASH', reference: null, receivedAt: stamp(220), createdAt: stamp(220), updatedAt: at });
  }

  // The antenatal packages' covered items: the standard sets, the second package short of two of
  // its standard items (restoring adds them) and with a delivery pack of its own.
  const covered = (pkg, n, [serviceType, serviceName]) => put(store, 'anc-package-services', '', {
    id: `bill-ancsvc-${pkg.slice(-1)}-${pad(n, 2)}`, packageName: pkg, serviceType, serviceName, createdAt: stamp(90000 - n), updatedAt: at,
  });
  for (const pkg of anc.STANDARD_PACKAGES) {
    const set = anc.STANDARD_ITEMS[pkg].filter(([, name]) => pkg !== 'ANC Package 2' || !['Random Blood Sugar', 'Mebendazole 500mg'].includes(name));
    set.forEach((item, i) => covered(pkg, i + 1, item));
    if (pkg === 'ANC Package 2') covered(pkg, set.length + 1, ['OTHER', 'Delivery pack (mama kit)']);
  }

  return made ? [`billing: ${made} invoices, ${waiting.length} visits waiting for billing`] : [];
}

module.exports = { seedDemo };
