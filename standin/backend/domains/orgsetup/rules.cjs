'use strict';
// What organisation set-up's records obey, and the one rule of sites over every collection:
// a record that names a site names one that exists.

const { namesASite, namesA, everySiteExists } = require('../../record-links.cjs');

// The records a custom form is filled for, by the form's kind of record.
const ENTITY_COLLECTIONS = { VISIT: 'visits', APPOINTMENT: 'appointments', ADMISSION: 'admissions', IMAGING_REQUEST: 'radiology-orders' };

module.exports = [
  everySiteExists,
  namesASite(['departments', 'providers'], { required: true }),
  namesA('providers', 'departmentId', 'departments'),
  {
    name: "every custom form's answer names a record of the form's kind that exists",
    check(records) {
      const known = new Map();
      const idsIn = (collection) => {
        if (!known.has(collection)) known.set(collection, new Set(records.all(collection).map((r) => String(r.id))));
        return known.get(collection);
      };
      return records.all('config-form-responses').flatMap((r) => {
        const collection = ENTITY_COLLECTIONS[r.entity_type];
        if (collection && idsIn(collection).has(String(r.entity_id))) return [];
        return [{ 'config-form-responses': r.id, entity_type: r.entity_type, entity_id: r.entity_id }];
      });
    },
  },
];
