'use strict';
// The covered items of each antenatal care package: one collection, "anc-package-services"
// ({id, packageName, serviceType, serviceName}), read and written through two families of
// requests: the package manager's /api/anc-packages/:name/services and the account detail's
// /api/anc-package-services. A package is known by its name alone: the three standard ones always
// exist, any other exists while it has items. Items belong to the organisation (no site), as the
// item catalogue does.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { MANAGE_ROLES } = require('./group-accounts.cjs');

const COLLECTION = 'anc-package-services';
const STANDARD_PACKAGES = ['ANC Package 1', 'ANC Package 2', 'ANC Package 3'];
const TYPES = ['LAB', 'DRUG', 'SERVICE', 'OTHER'];

// The standard set of each package, [type, name], restored by seed-defaults. Each package covers
// the one before it and adds to it.
const BASIC = [
  ['LAB', 'Full Blood Count'], ['LAB', 'Blood Grouping & Rhesus'], ['LAB', 'HIV Rapid Test'], ['LAB', 'Syphilis (RPR)'],
  ['LAB', 'Urinalysis'], ['LAB', 'Malaria RDT'],
  ['DRUG', 'Ferrous sulphate + folic acid'], ['DRUG', 'Sulfadoxine-pyrimethamine (IPTp)'], ['DRUG', 'Mebendazole 500mg'],
  ['SERVICE', 'ANC Consultation'], ['SERVICE', 'Tetanus toxoid vaccination'],
];
const STANDARD_ITEMS = {
  'ANC Package 1': BASIC,
  'ANC Package 2': [...BASIC, ['LAB', 'Hepatitis B Surface Antigen'], ['LAB', 'Random Blood Sugar'], ['SERVICE', 'Obstetric Ultrasound Scan']],
  'ANC Package 3': [...BASIC, ['LAB', 'Hepatitis B Surface Antigen'], ['LAB', 'Random Blood Sugar'], ['LAB', 'Oral Glucose Tolerance Test'],
    ['SERVICE', 'Obstetric Ultrasound Scan'], ['SERVICE', 'Anomaly Scan (20 weeks)'], ['SERVICE', 'Growth Scan (third trimester)'],
    ['DRUG', 'Calcium carbonate 500mg']],
};

// Who may read the covered items, and who may change them.
const READ = { roles: [...MANAGE_ROLES, 'CASHIER_EXTRA'] };
const WRITE = { roles: MANAGE_ROLES };

const sameName = (a, b) => a.trim().toLowerCase() === b.trim().toLowerCase();

function itemsOf(store, packageName) {
  return store.query(COLLECTION, '', { filters: [{ names: ['packageName'], values: [packageName] }] });
}

function knownPackage(store, name) {
  return STANDARD_PACKAGES.includes(name) || itemsOf(store, name).length > 0;
}

// The package name of a request (an address or a body field): one line of text, not blank.
function packageName(value, field) {
  return fields.text({ [field]: value }, field, 'The package name', { required: true, max: 120 });
}

// A package named in an address that must exist (a delete): 404 naming the field.
function existingPackage(store, value) {
  const name = packageName(value, 'packageName');
  if (!knownPackage(store, name)) {
    throw new HttpError(404, 'UNKNOWN_PACKAGE', `There is no package named "${name}".`, { field: 'packageName' });
  }
  return name;
}

function serviceType(body) {
  const type = fields.text(body, 'serviceType', 'The service type', { required: true, max: 20 });
  if (!TYPES.includes(type)) {
    throw new HttpError(400, 'BAD_FIELD', 'The service type must be LAB, DRUG, SERVICE or OTHER.', { field: 'serviceType' });
  }
  return type;
}

const view = (r) => ({ id: r.id, packageName: r.packageName, serviceType: r.serviceType, serviceName: r.serviceName,
  createdAt: r.createdAt });

function insertItem(store, name, type, serviceNameText) {
  const at = now();
  return store.insert(COLLECTION, '', { id: newId(), packageName: name, serviceType: type, serviceName: serviceNameText, createdAt: at, updatedAt: at });
}

// Adds one item; the same name twice in a package (whatever its case) is refused.
function addItem(store, name, body) {
  const type = serviceType(body);
  const serviceNameText = fields.text(body, 'serviceName', 'The service name', { required: true, max: 200 });
  return store.transaction(() => {
    if (itemsOf(store, name).some((r) => sameName(r.serviceName, serviceNameText))) {
      throw new HttpError(409, 'ALREADY_COVERED', `${serviceNameText} is already covered by ${name}.`, { field: 'serviceName' });
    }
    return { status: 201, body: view(insertItem(store, name, type, serviceNameText)) };
  });
}

// GET /api/anc-packages: {data: names}, the standard three first, then the others by name.
function listPackages(ctx) {
  const others = new Set();
  for (const r of ctx.app.store.listAll(COLLECTION)) if (!STANDARD_PACKAGES.includes(r.packageName)) others.add(r.packageName);
  return { status: 200, body: { data: [...STANDARD_PACKAGES, ...[...others].sort()] } };
}

// GET /api/anc-packages/:name/services and GET /api/anc-package-services?packageName=: {data}.
function listByAddress(ctx) {
  return { status: 200, body: { data: itemsOf(ctx.app.store, packageName(ctx.params.name, 'packageName')).map(view) } };
}

function listByQuery(ctx) {
  const name = packageName(ctx.url.searchParams.get('packageName'), 'packageName');
  return { status: 200, body: { data: itemsOf(ctx.app.store, name).map(view) } };
}

// POST /api/anc-packages/:name/services {serviceType, serviceName}
async function addByAddress(ctx) {
  const body = await readJsonObject(ctx.req);
  return addItem(ctx.app.store, packageName(ctx.params.name, 'packageName'), body);
}

// POST /api/anc-package-services {packageName, serviceType, serviceName}
async function addByBody(ctx) {
  const body = await readJsonObject(ctx.req);
  return addItem(ctx.app.store, packageName(body.packageName, 'packageName'), body);
}

// DELETE /api/anc-packages/:name/services/:id: only an item of that package; another package's
// item is not found there.
function removeByAddress(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const name = existingPackage(store, ctx.params.name);
    const item = store.get(COLLECTION, '', ctx.params.id);
    if (!item || item.packageName !== name) {
      throw new HttpError(404, 'NOT_FOUND', `${name} has no such item.`, { field: 'id' });
    }
    store.remove(COLLECTION, '', item.id);
    return { status: 200, body: { removed: true, id: item.id } };
  });
}

// DELETE /api/anc-package-services/:id
function removeById(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    if (!store.remove(COLLECTION, '', ctx.params.id)) throw new HttpError(404, 'NOT_FOUND', 'No such covered item.', { field: 'id' });
    return { status: 200, body: { removed: true, id: ctx.params.id } };
  });
}

// Adds the standard items the package lacks (by name, whatever the case); answers how many.
function restoreStandard(store, name) {
  const have = itemsOf(store, name);
  let added = 0;
  for (const [type, item] of STANDARD_ITEMS[name] ?? []) {
    if (have.some((r) => sameName(r.serviceName, item))) continue;
    insertItem(store, name, type, item);
    added += 1;
  }
  return added;
}

// POST /api/anc-packages/seed-defaults {packageName}: {message, added}. Only the standard
// packages have a standard set.
async function seedDefaults(ctx) {
  const body = await readJsonObject(ctx.req);
  const name = packageName(body.packageName, 'packageName');
  if (!STANDARD_ITEMS[name]) {
    throw new HttpError(400, 'NO_STANDARD_SET', `${name} has no standard set; only ${STANDARD_PACKAGES.join(', ')} have one.`,
      { field: 'packageName' });
  }
  const { store } = ctx.app;
  const added = store.transaction(() => restoreStandard(store, name));
  const message = added === 0 ? 'Nothing was missing.' : `${added} standard item${added === 1 ? '' : 's'} added.`;
  return { status: 200, body: { message, added } };
}

module.exports = {
  // The three standard packages and the standard set of each, [type, name] (the demo's).
  STANDARD_PACKAGES,
  STANDARD_ITEMS,
  ancPackageRoutes: [
    { method: 'GET', path: '/api/anc-packages', handler: listPackages, needs: READ },
    { method: 'POST', path: '/api/anc-packages/seed-defaults', fields: { packageName: { kind: 'text', max: 120 } }, handler: seedDefaults, needs: WRITE },
    { method: 'GET', path: '/api/anc-packages/:name/services', handler: listByAddress, needs: READ },
    { method: 'POST', path: '/api/anc-packages/:name/services', fields: { serviceType: { kind: 'text', max: 20 }, serviceName: { kind: 'text', max: 200 } }, handler: addByAddress, needs: WRITE },
    { method: 'DELETE', path: '/api/anc-packages/:name/services/:id', fields: {}, handler: removeByAddress, needs: WRITE },
    { method: 'GET', path: '/api/anc-package-services', handler: listByQuery, needs: READ },
    { method: 'POST', path: '/api/anc-package-services', fields: { packageName: { kind: 'text', max: 120 }, serviceType: { kind: 'text', max: 20 }, serviceName: { kind: 'text', max: 200 } }, handler: addByBody, needs: WRITE },
    { method: 'DELETE', path: '/api/anc-package-services/:id', fields: {}, handler: removeById, needs: WRITE },
  ],
};
