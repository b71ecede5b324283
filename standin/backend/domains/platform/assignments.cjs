'use strict';
// Compliance assignments: a version of one of the platform's documents (its `code`, `title`,
// `versionLabel`, `acceptanceRoute` and `sections`) assigned to an organisation, a role or one
// person, `required` or not, with `dueAt`, its `status`, the `stages` reached and, once accepted,
// the acceptance record (signatory, method, evidence with the hash of the content accepted).
// The people assigned read and accept them on "My Agreements" inside the online session; the
// platform's staff follow them on the console's compliance section.

const crypto = require('node:crypto');
const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { now } = require('../../store.cjs');
const audit = require('../audit/api.cjs');
const { PLATFORM_ROLES, organisationById } = require('./api.cjs');

const ASSIGNMENTS = 'compliance-assignments';
const ACCEPTED = 'COMPLETED';
const STATUSES = ['ASSIGNED', 'VIEWED', ACCEPTED];
const ROUTES = ['ACCEPTANCE', 'CARE_CONSENT', 'SIGNATURE'];
const TARGETS = ['ORGANISATION', 'ROLE', 'PERSON'];
// Who accepts for an organisation.
const SIGNATORY_ROLES = new Set(['INSTITUTIONAL_OWNER', 'ORG_ADMIN']);
const METHOD_LABELS = { ACCEPTANCE: 'Accepted online by ticking the acceptance box', CARE_CONSENT: 'Consent form at the time of care',
  SIGNATURE: 'Signed through the signature process' };

const contentHash = (sections) => crypto.createHash('sha256').update(JSON.stringify(sections ?? [])).digest('hex');

// The caller's organisation: that of the first of their sites on record, else this computer's.
function organisationOf(ctx) {
  const { store } = ctx.app;
  for (const id of ctx.session.user.siteIds ?? []) {
    const site = store.get('sites', '', String(id));
    if (site?.organizationId) return String(site.organizationId);
  }
  return store.query('organizations', '', { limit: 1 })[0]?.id ?? null;
}

function isFor(a, user, org) {
  const t = a.target ?? {};
  // An organisation's agreements are for those who sign for it, not for a practitioner working there.
  if (t.type === 'ORGANISATION') return SIGNATORY_ROLES.has(user.role) && String(t.organizationId) === String(org);
  if (t.type === 'ROLE') return t.role === user.role;
  return String(t.userId) === String(user.id);
}

const canAct = (a, user) => (a.target?.type === 'ORGANISATION' ? SIGNATORY_ROLES.has(user.role) : true);

// An assignment as its lists show it: no sections, no acceptance evidence.
function assignmentRow(a, user = null) {
  return {
    id: a.id, code: a.code, title: a.title, versionLabel: a.versionLabel, acceptanceRoute: a.acceptanceRoute, required: a.required === true,
    dueAt: a.dueAt ?? null, status: a.status, stages: a.stages ?? {}, targetType: a.target?.type ?? null,
    targetName: a.targetName ?? null, acceptedAt: a.acceptance?.acceptedAt ?? null, acceptedBy: a.acceptance?.signatory?.name ?? null,
    ...(user ? { canAct: canAct(a, user) } : {}),
  };
}

function mine(ctx) {
  const user = ctx.session.user;
  const org = organisationOf(ctx);
  return ctx.app.store.list(ASSIGNMENTS).filter((a) => isFor(a, user, org));
}

function myAssignment(ctx) {
  const a = mine(ctx).find((x) => x.id === ctx.params.id);
  if (!a) throw notFound();
  return a;
}

// GET /api/desktop/online/any/compliance/my-assignments: {data}.
function myAssignments(ctx) {
  audit.requireOnlineSession(ctx);
  return { status: 200, body: { data: mine(ctx).map((a) => assignmentRow(a, ctx.session.user)) } };
}

// POST …/my-assignments/:id/view: the document, and the assignment marked viewed.
async function view(ctx) {
  audit.requireOnlineSession(ctx);
  await readJsonObject(ctx.req);
  const a = myAssignment(ctx);
  if (!canAct(a, ctx.session.user)) throw new HttpError(403, 'FORBIDDEN', 'Only the organisation\'s signatories open this document.');
  if (!a.stages?.viewed) {
    const at = now();
    ctx.app.store.update(ASSIGNMENTS, '', { ...a, status: a.status === 'ASSIGNED' ? 'VIEWED' : a.status, stages: { ...a.stages, viewed: true, viewedAt: at }, updatedAt: at });
  }
  return { status: 200, body: { id: a.id, code: a.code, title: a.title, versionLabel: a.versionLabel, acceptanceRoute: a.acceptanceRoute, sections: a.sections } };
}

// GET …/my-assignments/:id/copy: the accepted copy with its evidence.
function copy(ctx) {
  audit.requireOnlineSession(ctx);
  const a = myAssignment(ctx);
  if (a.status !== ACCEPTED || !a.acceptance) throw new HttpError(409, 'NOT_ACCEPTED', 'This document has not been accepted yet.');
  const { acceptance } = a;
  return {
    status: 200,
    body: {
      id: a.id, title: a.title, code: a.code, versionLabel: a.versionLabel, methodLabel: METHOD_LABELS[acceptance.method] ?? acceptance.method,
      acceptedAt: acceptance.acceptedAt, signatory: acceptance.signatory,
      evidence: { reference: acceptance.reference, contentHash: acceptance.contentHash, hashMatchesVersion: acceptance.contentHash === contentHash(a.sections) },
      sections: a.sections,
    },
  };
}

// POST …/my-assignments/:id/accept {confirmed: true}: by the tick box, once opened and read.
async function accept(ctx) {
  audit.requireOnlineSession(ctx);
  const body = await readJsonObject(ctx.req);
  if (body.confirmed !== true) throw new HttpError(400, 'MISSING_FIELD', 'Tick the box to confirm you accept the document.', { field: 'confirmed' });
  const { store } = ctx.app;
  const user = ctx.session.user;
  const a = myAssignment(ctx);
  if (!canAct(a, user)) throw new HttpError(403, 'FORBIDDEN', 'Only the organisation\'s signatories accept this document.');
  if (a.acceptanceRoute !== 'ACCEPTANCE') throw new HttpError(409, 'OTHER_ROUTE', 'This document is not accepted by ticking a box.');
  if (a.status === ACCEPTED) throw new HttpError(409, 'ALREADY_ACCEPTED', 'This document has already been accepted.');
  if (!a.stages?.viewed) throw new HttpError(409, 'NOT_VIEWED', 'Open and read the document before accepting it.');
  const at = now();
  const org = organisationById(store, organisationOf(ctx));
  const acceptance = {
    method: 'ACCEPTANCE', acceptedAt: at, userId: user.id, reference: `ACC-${a.id}-${Date.parse(at)}`, contentHash: contentHash(a.sections),
    signatory: { name: user.fullName ?? '', role: user.role, organisation: a.target?.type === 'ORGANISATION' ? (org?.name ?? null) : null },
  };
  const next = { ...a, status: ACCEPTED, stages: { ...a.stages, accepted: true, acceptedAt: at }, acceptance, updatedAt: at };
  store.update(ASSIGNMENTS, '', next);
  return { status: 200, body: assignmentRow(next, user) };
}

// The console's compliance section.
const all = (store) => store.list(ASSIGNMENTS);
function dashboard(ctx) {
  const list = all(ctx.app.store);
  const nowIso = new Date().toISOString();
  return {
    status: 200,
    body: {
      assignments: list.length, accepted: list.filter((a) => a.status === ACCEPTED).length,
      pending: list.filter((a) => a.status !== ACCEPTED).length,
      overdue: list.filter((a) => a.status !== ACCEPTED && a.dueAt && a.dueAt < nowIso).length,
      documents: new Set(list.map((a) => a.code)).size,
    },
  };
}
const assignmentsList = (ctx) => ({ status: 200, body: { data: all(ctx.app.store).map((a) => assignmentRow(a)) } });
const consents = (ctx) => ({
  status: 200,
  body: { data: all(ctx.app.store).filter((a) => a.acceptance).map((a) => ({
    id: a.id, code: a.code, title: a.title, versionLabel: a.versionLabel, method: a.acceptance.method, signatory: a.acceptance.signatory?.name ?? null,
    organisation: a.acceptance.signatory?.organisation ?? null, acceptedAt: a.acceptance.acceptedAt, contentHash: a.acceptance.contentHash,
  })) },
});
function auditRows(ctx) {
  const rows = all(ctx.app.store).flatMap((a) => [
    a.stages?.viewedAt ? { id: `${a.id}-viewed`, event: 'VIEWED', code: a.code, title: a.title, at: a.stages.viewedAt } : null,
    a.acceptance ? { id: `${a.id}-accepted`, event: 'ACCEPTED', code: a.code, title: a.title, at: a.acceptance.acceptedAt, by: a.acceptance.signatory?.name ?? null } : null,
  ].filter(Boolean));
  return { status: 200, body: { data: rows.sort((x, y) => (x.at < y.at ? 1 : -1)) } };
}
const PLATFORM = { roles: [...PLATFORM_ROLES] };
// The online pages: the people an assignment can name (an organisation's signatories, the
// network's practitioners), each reading their own; the online session gates them.
const OWN = { roles: ['INSTITUTIONAL_OWNER', 'ORG_ADMIN', 'NETWORK_PRACTITIONER'] };
const MY = '/api/desktop/online/any/compliance/my-assignments';

const routes = [
  { method: 'GET', path: MY, handler: myAssignments, needs: OWN },
  { method: 'POST', path: `${MY}/:id/view`, fields: {}, handler: view, needs: OWN },
  { method: 'GET', path: `${MY}/:id/copy`, handler: copy, needs: OWN },
  { method: 'POST', path: `${MY}/:id/accept`, fields: { confirmed: 'flag' }, handler: accept, needs: OWN },
  { method: 'GET', path: '/api/compliance/dashboard', handler: dashboard, needs: PLATFORM },
  { method: 'GET', path: '/api/compliance/assignments', handler: assignmentsList, needs: PLATFORM },
  { method: 'GET', path: '/api/compliance/consents', handler: consents, needs: PLATFORM },
  { method: 'GET', path: '/api/compliance/audit', handler: auditRows, needs: PLATFORM },
];

module.exports = { routes, ASSIGNMENTS, STATUSES, ROUTES, TARGETS, ACCEPTED, contentHash };
