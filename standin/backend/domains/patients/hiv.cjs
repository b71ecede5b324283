'use strict';
// HIV care: a patient's enrolment status, enrolling, and the enrolment's
// summary with its regimens, CD4 and viral load results, adherence and
// opportunistic infections (held as lists in the enrolment record); the
// visit workspace's writes to those lists, the ARV formulary, the
// enrolment's status and the link of an antenatal visit for PMTCT.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { byField } = require('./shared.cjs');
const reports = require('../reports/api.cjs');

// The roles the visit's HIV care tab is shown to: only they record care.
const HIV_CARE = ['DOCTOR', 'NURSE', 'MIDWIFE', 'CONSULTANT', 'SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER',
  'PLATFORM_SUPER_ADMIN'];

const HISTORY = ['regimens', 'cd4', 'vl', 'adherence', 'ois'];

function withoutHistory(enrollment) {
  const out = { ...enrollment };
  for (const key of HISTORY) delete out[key];
  return out;
}

const byDateDesc = (key) => (a, b) => String(b[key] ?? '').localeCompare(String(a[key] ?? ''));
const list = (value) => (Array.isArray(value) ? value : []);

// Taken pills over dispensed ones, as a whole percentage; null when nothing
// was dispensed.
function adherencePct(entry) {
  const dispensed = Number(entry.pillsDispensed);
  const returned = Number(entry.pillsReturned ?? 0);
  if (!Number.isFinite(dispensed) || dispensed <= 0 || !Number.isFinite(returned)) return null;
  return Math.max(0, Math.min(100, Math.round(((dispensed - returned) / dispensed) * 100)));
}

// The status as the clinic works with it: the active enrolment and, from its
// history, the newest results, the open regimen and the adherence visits
// (newest first), each computed from the records.
function patientStatus(ctx) {
  const patient = ctx.app.store.get('patients', '', ctx.params.patientId);
  if (!patient) throw notFound();
  const active = byField(ctx.app.store, 'hiv-enrollments', 'patientId', patient.id).find((e) => (e.status ?? 'ACTIVE') === 'ACTIVE');
  if (!active) return { status: 200, body: { enrolled: false, enrollment: null } };
  const regimens = list(active.regimens);
  const open = regimens.filter((r) => !r.endDate).sort(byDateDesc('startDate'))[0] ?? null;
  return {
    status: 200,
    body: {
      enrolled: true,
      enrollment: withoutHistory(active),
      latestCd4: [...list(active.cd4)].sort(byDateDesc('testDate'))[0] ?? {},
      latestVl: [...list(active.vl)].sort(byDateDesc('testDate'))[0] ?? {},
      currentRegimen: open ?? {},
      adherence: [...list(active.adherence)].sort(byDateDesc('visitDate'))
        .map((entry) => ({ ...entry, adherencePct: adherencePct(entry) })),
      regimens,
    },
  };
}

async function enrol(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const patient = typeof body.patientId === 'string' ? store.get('patients', '', body.patientId) : null;
  if (!patient) throw new HttpError(400, 'BAD_BODY', 'Choose a registered patient.', { field: 'patientId' });
  for (const field of ['artNumber', 'enrollmentDate']) {
    if (typeof body[field] !== 'string' || body[field].trim() === '') {
      throw new HttpError(400, 'MISSING_FIELD', 'The ART number and the enrolment date are required.', { field });
    }
  }
  return store.transaction(() => {
    const open = byField(store, 'hiv-enrollments', 'patientId', patient.id).find((e) => (e.status ?? 'ACTIVE') === 'ACTIVE');
    if (open) throw new HttpError(409, 'ALREADY_ENROLLED', 'This patient is already enrolled in HIV care.');
    const at = now();
    const record = {
      id: newId(),
      patientId: patient.id,
      siteId: body.siteId ?? patient.siteId ?? null,
      artNumber: body.artNumber.trim(),
      enrollmentDate: body.enrollmentDate.trim(),
      hivDiagnosisDate: body.hivDiagnosisDate ?? null,
      whoStage: body.whoStage ?? null,
      entryPoint: body.entryPoint ?? null,
      tbCoinfection: body.tbCoinfection === true,
      transferInFrom: body.transferInFrom ?? null,
      notes: body.notes ?? null,
      status: 'ACTIVE',
      createdAt: at,
      updatedAt: at,
    };
    store.insert('hiv-enrollments', '', record);
    return { status: 201, body: withoutHistory(record) };
  });
}

function summary(ctx) {
  const store = ctx.app.store;
  const enrollment = store.get('hiv-enrollments', '', ctx.params.enrollmentId);
  if (!enrollment) throw notFound();
  const patient = store.get('patients', '', enrollment.patientId) ?? {};
  const body = {
    ...withoutHistory(enrollment),
    patient: {
      id: patient.id ?? null,
      fullName: [patient.firstName, patient.lastName].filter(Boolean).join(' '),
      patientCode: patient.patientCode ?? null,
    },
  };
  for (const key of HISTORY) body[key] = Array.isArray(enrollment[key]) ? enrollment[key] : [];
  return { status: 200, body };
}

// The regimens a clinic may start, by line; `drugs` is passed back unchanged.
const FORMULARY = [
  { name: 'TDF/3TC/DTG', line: 'FIRST', preferred: true, drugs: ['Tenofovir 300 mg', 'Lamivudine 300 mg', 'Dolutegravir 50 mg'] },
  { name: 'ABC/3TC/DTG', line: 'FIRST', preferred: false, drugs: ['Abacavir 600 mg', 'Lamivudine 300 mg', 'Dolutegravir 50 mg'] },
  { name: 'TDF/3TC/EFV', line: 'FIRST', preferred: false, drugs: ['Tenofovir 300 mg', 'Lamivudine 300 mg', 'Efavirenz 400 mg'] },
  { name: 'AZT/3TC/ATV/r', line: 'SECOND', preferred: true, drugs: ['Zidovudine 300 mg', 'Lamivudine 150 mg', 'Atazanavir/ritonavir 300/100 mg'] },
  { name: 'AZT/3TC/LPV/r', line: 'SECOND', preferred: false, drugs: ['Zidovudine 300 mg', 'Lamivudine 150 mg', 'Lopinavir/ritonavir 400/100 mg'] },
  { name: 'DRV/r/DTG', line: 'THIRD', preferred: true, drugs: ['Darunavir/ritonavir 600/100 mg', 'Dolutegravir 50 mg'] },
];
const LINES = new Set(['FIRST', 'SECOND', 'THIRD']);
const STATUSES = new Set(['ACTIVE', 'LTFU', 'DEAD', 'TRANSFERRED_OUT']);

function formulary() {
  return { status: 200, body: { data: FORMULARY } };
}

const text = (value) => (typeof value === 'string' ? value : '');
const isDate = (value) => typeof value === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(value.trim());
const isCount = (value) => Number.isInteger(value) && value >= 0;

function bad(message, field) {
  return new HttpError(400, 'BAD_BODY', message, { field });
}

// Reads the enrolment a write names (in the body or the address) and applies
// `change` to a copy, stored in one transaction.
async function writeEnrollment(ctx, id, change) {
  const store = ctx.app.store;
  return store.transaction(() => {
    const enrollment = typeof id === 'string' && id !== '' ? store.get('hiv-enrollments', '', id) : null;
    if (!enrollment) throw new HttpError(404, 'NOT_FOUND', 'This HIV care enrolment does not exist.');
    const record = { ...enrollment };
    const result = change(record);
    record.updatedAt = now();
    store.update('hiv-enrollments', '', record);
    return { status: 201, body: result ?? withoutHistory(record) };
  });
}

function append(record, key, entry) {
  const full = { id: newId(), ...entry, createdAt: now() };
  record[key] = [...list(record[key]), full];
  return full;
}

async function recordCd4(ctx) {
  const body = await readJsonObject(ctx.req);
  if (!isDate(body.testDate)) throw bad('Enter the test date as YYYY-MM-DD.', 'testDate');
  if (!isCount(body.cd4Count)) throw bad('The CD4 count must be a whole number.', 'cd4Count');
  return writeEnrollment(ctx, body.enrollmentId, (r) => append(r, 'cd4', { testDate: body.testDate.trim(), cd4Count: body.cd4Count }));
}

async function recordViralLoad(ctx) {
  const body = await readJsonObject(ctx.req);
  if (!isDate(body.testDate)) throw bad('Enter the test date as YYYY-MM-DD.', 'testDate');
  const undetectable = body.undetectable === true;
  if (!undetectable && !isCount(body.vlCopies)) throw bad('Enter the copies per mL, or tick Undetectable.', 'vlCopies');
  return writeEnrollment(ctx, body.enrollmentId, (r) => append(r, 'vl', {
    testDate: body.testDate.trim(), undetectable, vlCopies: undetectable ? null : body.vlCopies,
  }));
}

async function recordAdherence(ctx) {
  const body = await readJsonObject(ctx.req);
  if (!isDate(body.visitDate)) throw bad('Enter the visit date as YYYY-MM-DD.', 'visitDate');
  if (!isCount(body.pillsDispensed)) throw bad('Pills dispensed must be a whole number.', 'pillsDispensed');
  const returned = body.pillsReturned ?? 0;
  if (!isCount(returned) || returned > body.pillsDispensed) throw bad('Pills returned must be a whole number no larger than those dispensed.', 'pillsReturned');
  return writeEnrollment(ctx, body.enrollmentId, (r) => append(r, 'adherence', {
    visitDate: body.visitDate.trim(), pillsDispensed: body.pillsDispensed, pillsReturned: returned, notes: text(body.notes),
  }));
}

async function recordOi(ctx) {
  const body = await readJsonObject(ctx.req);
  if (!isDate(body.visitDate)) throw bad('Enter the visit date as YYYY-MM-DD.', 'visitDate');
  if (text(body.oiName).trim() === '') throw bad('Choose the opportunistic infection.', 'oiName');
  return writeEnrollment(ctx, body.enrollmentId, (r) => append(r, 'ois', {
    visitDate: body.visitDate.trim(), oiName: body.oiName, treatment: text(body.treatment),
  }));
}

function checkRegimen(line, name, startDate) {
  if (!LINES.has(line)) throw bad('Choose the regimen line.', 'regimenLine');
  if (text(name).trim() === '') throw bad('Choose the regimen.', 'regimenName');
  if (!isDate(startDate)) throw bad('Enter the start date as YYYY-MM-DD.', 'startDate');
}

async function startRegimen(ctx) {
  const body = await readJsonObject(ctx.req);
  checkRegimen(body.regimenLine, body.regimenName, body.startDate);
  return writeEnrollment(ctx, body.enrollmentId, (r) => {
    if (list(r.regimens).some((x) => !x.endDate)) {
      throw new HttpError(409, 'REGIMEN_OPEN', 'A regimen is already open; switch it instead.');
    }
    return append(r, 'regimens', {
      regimenLine: body.regimenLine, regimenName: body.regimenName, startDate: body.startDate.trim(),
      endDate: null, drugsJson: body.drugsJson ?? [],
    });
  });
}

// Closes every open regimen on the new one's start date (with the reason, when
// one is given) and opens the new one.
async function switchRegimen(ctx) {
  const body = await readJsonObject(ctx.req);
  checkRegimen(body.newRegimenLine, body.newRegimenName, body.startDate);
  const startDate = body.startDate.trim();
  return writeEnrollment(ctx, body.enrollmentId, (r) => {
    r.regimens = list(r.regimens).map((x) => (x.endDate ? x : {
      ...x, endDate: startDate, ...(text(body.stopReason).trim() ? { stopReason: body.stopReason.trim() } : {}),
    }));
    return append(r, 'regimens', {
      regimenLine: body.newRegimenLine, regimenName: body.newRegimenName, startDate, endDate: null, drugsJson: body.drugsJson ?? [],
    });
  });
}

async function setStatus(ctx) {
  const body = await readJsonObject(ctx.req);
  if (!STATUSES.has(body.status)) throw bad('Choose one of the enrolment statuses.', 'status');
  const out = await writeEnrollment(ctx, ctx.params.enrollmentId, (r) => { r.status = body.status; });
  return { ...out, status: 200 };
}

async function linkAnc(ctx) {
  const body = await readJsonObject(ctx.req);
  if (text(body.ancEnrollmentId).trim() === '') throw bad('Name the antenatal record to link.', 'ancEnrollmentId');
  const out = await writeEnrollment(ctx, ctx.params.enrollmentId, (r) => { r.ancEnrollmentId = body.ancEnrollmentId; });
  return { ...out, status: 200 };
}

// ---- The cohort report -------------------------------------------------------------------------------

const DAY_TEXT = /^\d{4}-\d{2}-\d{2}$/;
const lineOf = (r) => text(r?.regimenLine).trim().toUpperCase();
const latest = (entries, end) => list(entries).filter((e) => DAY_TEXT.test(text(e.testDate).slice(0, 10)) && text(e.testDate).slice(0, 10) <= end)
  .sort(byDateDesc('testDate'))[0] ?? null;
const suppressed = (vl) => vl && (vl.undetectable === true || vl.suppressed === true || (Number.isFinite(Number(vl.vlCopies)) && Number(vl.vlCopies) < 1000));

// GET /api/hiv/cohort-summary?quarter_start=&quarter_end=&site_id=: the enrolments of the site
// (the user's sites when none is named) as they stood at the quarter's end; without bounds, the
// current quarter on the clinics' clock. The regimen counts and results are of those active.
function cohortSummary(ctx) {
  reports.requireReportRole(ctx, 'hiv-cohort');
  const q = ctx.url.searchParams;
  const today = reports.clinicDay(Date.now());
  const quarterStart = `${today.slice(0, 5)}${String(Math.floor((Number(today.slice(5, 7)) - 1) / 3) * 3 + 1).padStart(2, '0')}-01`;
  const bound = (name, fallback) => {
    const t = (q.get(name) ?? '').trim() || fallback;
    if (!DAY_TEXT.test(t) || Number.isNaN(reports.dayStart(t))) throw new HttpError(400, 'BAD_QUERY', `${name} must be a day (YYYY-MM-DD).`, { field: name });
    return t;
  };
  const start = bound('quarter_start', quarterStart);
  const end = bound('quarter_end', today);
  const siteIds = reports.siteIdsOf(ctx);
  const cohort = ctx.app.store.query('hiv-enrollments', '', { sites: siteIds })
    .filter((e) => (!siteIds || siteIds.includes(String(e.siteId))) && text(e.enrollmentDate).slice(0, 10) <= end);
  const status = (e) => e.status ?? 'ACTIVE';
  const active = cohort.filter((e) => status(e) === 'ACTIVE');
  const regimenOf = (e) => list(e.regimens).filter((r) => !r.endDate && text(r.startDate).slice(0, 10) <= end).sort(byDateDesc('startDate'))[0] ?? null;
  const onLine = (line) => active.filter((e) => lineOf(regimenOf(e)) === line).length;
  const tested = active.map((e) => latest(e.vl, end)).filter(Boolean);
  const vlSuppressed = tested.filter(suppressed).length;
  const regimens = new Map();
  for (const e of active) {
    const r = regimenOf(e);
    if (!r) continue;
    const key = `${text(r.regimenName)}\u0000${lineOf(r)}`;
    regimens.set(key, (regimens.get(key) ?? 0) + 1);
  }
  return {
    status: 200,
    body: {
      totalEverEnrolled: cohort.length,
      currentlyActive: active.length,
      newThisQuarter: cohort.filter((e) => text(e.enrollmentDate).slice(0, 10) >= start).length,
      lostToFollowUp: cohort.filter((e) => status(e) === 'LTFU').length,
      dead: cohort.filter((e) => status(e) === 'DEAD').length,
      transferredOut: cohort.filter((e) => status(e) === 'TRANSFERRED_OUT').length,
      tbCoinfected: cohort.filter((e) => e.tbCoinfection === true).length,
      pmtctLinked: cohort.filter((e) => text(e.entryPoint).toUpperCase() === 'PMTCT' || text(e.ancEnrollmentId) !== '').length,
      onFirstLine: onLine('FIRST'),
      onSecondLine: onLine('SECOND'),
      onThirdLine: onLine('THIRD'),
      vlSuppressed,
      // No rate without a result to rate.
      vlSuppressionRate: tested.length ? Math.round((vlSuppressed / tested.length) * 1000) / 10 : null,
      cd4Below200: active.filter((e) => { const c = latest(e.cd4, end); return c && Number(c.cd4Count) < 200; }).length,
      regimenBreakdown: [...regimens].sort((a, b) => b[1] - a[1]).map(([key, count]) => {
        const [regimenName, regimenLine] = key.split('\u0000');
        return { regimenName, regimenLine, count };
      }),
    },
  };
}

module.exports = {
  hivRoutes: [
    { method: 'GET', path: '/api/hiv/cohort-summary', handler: cohortSummary, needs: { feature: 'reports' } },
    { method: 'GET', path: '/api/hiv/patient-status/:patientId', handler: patientStatus, needs: { feature: ['patients', 'visits'] } },
    { method: 'POST', path: '/api/hiv/enrollments', fields: { patientId: 'id', siteId: 'id', artNumber: 'text', enrollmentDate: 'date', hivDiagnosisDate: 'date', whoStage: { kind: 'whole', max: 4 }, entryPoint: 'text', tbCoinfection: 'flag', transferInFrom: 'text', notes: 'note' }, ids: { patientId: 'patients' }, handler: enrol, needs: { roles: HIV_CARE } },
    { method: 'GET', path: '/api/hiv/enrollments/:enrollmentId', handler: summary, needs: { feature: ['patients', 'visits'] } },
    { method: 'PATCH', path: '/api/hiv/enrollments/:enrollmentId', fields: { status: 'text' }, handler: setStatus, needs: { roles: HIV_CARE } },
    { method: 'POST', path: '/api/hiv/enrollments/:enrollmentId/link-anc', fields: { ancEnrollmentId: 'id' }, handler: linkAnc, needs: { roles: HIV_CARE } },
    { method: 'GET', path: '/api/hiv/formulary', handler: formulary, needs: { feature: 'visits' } },
    { method: 'POST', path: '/api/hiv/cd4', fields: { testDate: 'date', cd4Count: 'whole', enrollmentId: 'id', siteId: 'id' }, ids: { enrollmentId: 'hiv-enrollments' }, handler: recordCd4, needs: { roles: HIV_CARE } },
    { method: 'POST', path: '/api/hiv/viral-load', fields: { testDate: 'date', undetectable: 'flag', vlCopies: 'decimal', enrollmentId: 'id', siteId: 'id' }, ids: { enrollmentId: 'hiv-enrollments' }, handler: recordViralLoad, needs: { roles: HIV_CARE } },
    { method: 'POST', path: '/api/hiv/adherence', fields: { visitDate: 'date', pillsDispensed: 'decimal', pillsReturned: 'decimal', enrollmentId: 'id', notes: 'note', siteId: 'id' }, ids: { enrollmentId: 'hiv-enrollments' }, handler: recordAdherence, needs: { roles: HIV_CARE } },
    { method: 'POST', path: '/api/hiv/oi', fields: { visitDate: 'date', oiName: 'text', enrollmentId: 'id', treatment: 'text', siteId: 'id' }, ids: { enrollmentId: 'hiv-enrollments' }, handler: recordOi, needs: { roles: HIV_CARE } },
    { method: 'POST', path: '/api/hiv/regimens', fields: { regimenLine: 'text', regimenName: 'text', startDate: 'date', enrollmentId: 'id', drugsJson: 'list', stopReason: 'note', siteId: 'id' }, ids: { enrollmentId: 'hiv-enrollments' }, handler: startRegimen, needs: { roles: HIV_CARE } },
    { method: 'POST', path: '/api/hiv/regimens/switch', fields: { newRegimenLine: 'text', newRegimenName: 'text', startDate: 'date', enrollmentId: 'id', stopReason: 'note', drugsJson: 'list', siteId: 'id' }, ids: { enrollmentId: 'hiv-enrollments' }, handler: switchRegimen, needs: { roles: HIV_CARE } },
  ],
};
