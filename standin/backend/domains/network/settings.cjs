'use strict';
// The network switch of the organisation (off until a manager turns it on; turning it off hides
// the network pages and changes nothing else) and its eligibility policy.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { now } = require('../../store.cjs');
const { orgOf, isManager } = require('./common.cjs');
const { settingsOf, saveSettings } = require('./eligibility.cjs');

// A switch's new value: true or false, never left out.
function onOff(body, field) {
  if (typeof body[field] !== 'boolean') {
    throw new HttpError(400, body[field] === undefined ? 'MISSING_FIELD' : 'BAD_FIELD', 'Send true or false.', { field });
  }
}

function status(ctx) {
  const org = orgOf(ctx);
  return { status: 200, body: { enabled: settingsOf(ctx.app.store, org).enabled, organizationId: org, canManage: isManager(ctx) } };
}

async function setFlag(ctx) {
  const body = await readJsonObject(ctx.req);
  const org = orgOf(ctx);
  onOff(body, 'enabled');
  saveSettings(ctx.app.store, org, { enabled: body.enabled, enabledChangedAt: now(), enabledChangedByName: ctx.session.user.fullName ?? null }, now());
  return { status: 200, body: { enabled: body.enabled, organizationId: org } };
}

function policy(ctx) {
  const { contractRequired, requirements } = settingsOf(ctx.app.store, orgOf(ctx));
  return { status: 200, body: { contractRequired, requirements } };
}

async function setPolicy(ctx) {
  const body = await readJsonObject(ctx.req);
  const org = orgOf(ctx);
  onOff(body, 'contractRequired');
  saveSettings(ctx.app.store, org, { contractRequired: body.contractRequired }, now());
  return policy(ctx);
}

module.exports = { status, setFlag, policy, setPolicy };
