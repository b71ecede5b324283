'use strict';
// The platform's organisations. This computer's own organisation is the first
// on record (seeded on first open, named by the set-up).

module.exports = {
  collections: ['organizations'],
};
