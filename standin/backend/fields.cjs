'use strict';
// Checks of request body fields shared by the sign-in routes.

const { HttpError } = require('./http.cjs');

// `label` is how the field reads in the message, e.g. "The e-mail address".
function requiredText(body, field, label, { trim = true } = {}) {
  const v = body[field];
  if (typeof v !== 'string' || v.trim() === '') {
    throw new HttpError(400, 'MISSING_FIELD', `${label} is missing.`, { field });
  }
  return trim ? v.trim() : v;
}

const EMAIL = /^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/;

function checkEmail(email) {
  if (email.length > 254 || !EMAIL.test(email)) {
    throw new HttpError(400, 'BAD_EMAIL', 'The e-mail address is not valid.', { field: 'email' });
  }
  return email;
}

module.exports = { requiredText, checkEmail };
