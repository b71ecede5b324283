'use strict';
// The patient register. The kit's patient picker searches it
// (GET /api/patients?search=<text>&limit=8).

module.exports = {
  collections: ['patients'],
};
