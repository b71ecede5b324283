'use strict';
// Rules of the links between records, for the areas' rules.cjs: a record that
// belongs to a site names one that exists, a record names a patient, visit or
// other record that exists, and a record naming a visit and a patient names
// the visit of that patient. Each makes a rule in the shape rules.cjs reads,
// naming the records that break it.

const given = (v) => v !== undefined && v !== null && v !== '';
const idsCache = new WeakMap();

// The ids of a collection's records, built once per list the reader gives.
function idsOf(records, collection) {
  const list = records.all(collection);
  if (!idsCache.has(list)) idsCache.set(list, new Map(list.map((r) => [String(r.id), r])));
  return idsCache.get(list);
}

const siteOf = (record) => record.siteId ?? record.site_id;

// Every record of `collections` names a site that exists; with `required`,
// it names one at all (a record of no site would be every site's).
function namesASite(collections, { required = false } = {}) {
  return {
    name: `every record of ${collections.join(', ')} ${required ? 'belongs to' : 'that names a site names'} a site that exists`,
    check(records) {
      const sites = idsOf(records, 'sites');
      return collections.flatMap((collection) => records.all(collection).flatMap((r) => {
        const site = siteOf(r);
        if (!given(site)) return required ? [{ [collection]: r.id, problem: 'no site' }] : [];
        return sites.has(String(site)) ? [] : [{ [collection]: r.id, siteId: site, problem: 'no such site' }];
      }));
    },
  };
}

// Every record of `collection` whose `field` is given names a record of
// `target` that exists; with `required`, the field is given.
function namesA(collection, field, target, { required = false } = {}) {
  return {
    name: `every ${collection} record's ${field} names ${target} that exist${required ? ' (and it has one)' : ''}`,
    check(records) {
      const known = idsOf(records, target);
      return records.all(collection).flatMap((r) => {
        if (!given(r[field])) return required ? [{ [collection]: r.id, problem: `no ${field}` }] : [];
        return known.has(String(r[field])) ? [] : [{ [collection]: r.id, [field]: r[field], problem: `no such ${target} record` }];
      });
    },
  };
}

// Every record of `collection` that names both a visit (`visitId`) and a
// patient names that visit's own patient.
function visitOfItsPatient(collection) {
  return {
    name: `every ${collection} record that names a visit and a patient names the visit's own patient`,
    check(records) {
      const visits = idsOf(records, 'visits');
      return records.all(collection).flatMap((r) => {
        const visit = given(r.visitId) ? visits.get(String(r.visitId)) : null;
        if (!visit || !given(r.patientId) || !given(visit.patientId) || String(visit.patientId) === String(r.patientId)) return [];
        return [{ [collection]: r.id, patientId: r.patientId, visitId: r.visitId, visitPatientId: visit.patientId }];
      });
    },
  };
}

// Every record of every collection that names a site names one that exists:
// the one rule over every collection, so a new collection is held to it too.
const everySiteExists = {
  name: 'every record that names a site (siteId, site_id) names one that exists',
  check(records) {
    return namesASite(records.collections().filter((c) => c !== 'sites')).check(records);
  },
};

module.exports = { namesASite, namesA, visitOfItsPatient, everySiteExists };
