'use strict';
// What other areas may ask of staff: the accounts a user may see, as names and roles.

const { staffFor, publicAccount } = require('./users.cjs');

// The account with this id as {id, fullName, email, role}, when the signed-in user may see it; else null.
function staffMember(ctx, id) {
  const found = staffFor(ctx).find((a) => a.id === String(id));
  return found ? publicAccount(found) : null;
}

// Every account the signed-in user may see, as {id, fullName, email, role}.
function staffList(ctx) {
  return staffFor(ctx).map(publicAccount);
}

module.exports = { staffMember, staffList };
