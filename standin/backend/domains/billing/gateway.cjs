'use strict';
// The payment gateway's countries and the registration of its payment
// notification per configured country.

const crypto = require('node:crypto');
const { HttpError, readJsonObject, FORBIDDEN } = require('../../http.cjs');
const { ADMIN_ROLES } = require('../../permissions.cjs');
const inv = require('./invoices.cjs');

const COUNTRIES = [
  ['UG', 'Uganda', 'UGX', true], ['KE', 'Kenya', 'KES', true], ['TZ', 'Tanzania', 'TZS', false],
  ['MW', 'Malawi', 'MWK', false], ['RW', 'Rwanda', 'RWF', false], ['ZM', 'Zambia', 'ZMW', false],
  ['ZW', 'Zimbabwe', 'USD', false],
];

function countries(ctx) {
  inv.requireView(ctx);
  return { status: 200, body: COUNTRIES.map(([code, name, currency, configured]) => ({ code, name, currency, configured })) };
}

// POST /api/pesapal/register-ipn {countryCode}: administrators only.
async function registerIpn(ctx) {
  if (!ADMIN_ROLES.has(ctx.session.user.role)) throw FORBIDDEN();
  const body = await readJsonObject(ctx.req);
  const country = COUNTRIES.find(([code]) => code === body.countryCode);
  if (!country) throw new HttpError(400, 'BAD_COUNTRY', 'Choose one of the gateway countries.', { field: 'countryCode' });
  if (!country[3]) throw new HttpError(409, 'NOT_CONFIGURED', `No Pesapal merchant is configured for ${country[1]}.`);
  return { status: 200, body: { countryCode: country[0], ipnId: crypto.randomUUID() } };
}

module.exports = { countries, registerIpn };
