'use strict';
// What other areas may ask of installation care: whether e-mail can be sent, and the notes that
// keep synchronisation in step (the owners of shared records tell of each accepted write; an
// online sign-in links this computer). They never touch the queue themselves.

const { configured: mailConfigured } = require('./smtp.cjs');
const { noteWrite, noteOnlineSignIn } = require('./sync.cjs');

// Whether outgoing e-mail is configured on this computer.
function configured(store) {
  return mailConfigured(store);
}

module.exports = { configured, noteWrite, noteOnlineSignIn };
