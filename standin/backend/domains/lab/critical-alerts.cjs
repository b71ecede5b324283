'use strict';
// Critical-result alerts: the open alerts that lab results beyond an approved
// limit and critical imaging findings raise. (The limits and settings
// screens' own requests join this module.)

const { newId, now } = require('../../store.cjs');

const ALERTS = 'critical-alerts';
const SETTINGS = 'critical-settings';

function raiseAlert(store, fields) {
  const at = now();
  return store.insert(ALERTS, '', { id: newId(), status: 'OPEN', ...fields, createdAt: at, updatedAt: at });
}

// Whether critical imaging findings raise alerts at the site (an approved setting).
function imagingAlertsOn(store, siteId) {
  const settings = store.get(SETTINGS, '', siteId ?? '') ?? null;
  return settings?.imagingAlertsEnabled === true && settings?.imagingAlertsApproved === true;
}

module.exports = { raiseAlert, imagingAlertsOn, ALERTS, SETTINGS };
