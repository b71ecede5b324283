'use strict';
// What the front desk's records obey: appointments are of a site and a registered patient;
// referrals and visitor passes name patients that exist; a maintenance entry names a machine of
// the register.

const { namesASite, namesA } = require('../../record-links.cjs');

module.exports = [
  namesASite(['appointments'], { required: true }),
  namesA('appointments', 'patientId', 'patients', { required: true }),
  namesA('referrals', 'patientId', 'patients', { required: true }),
  namesA('visitor-passes', 'patientId', 'patients'),
  namesA('equipment-maintenance', 'equipmentId', 'equipment'),
  {
    name: 'a remote appointment\'s payment is PAID or REQUIRED, with a fee of 0 or more in a currency when it names one',
    check(records) {
      return records.all('appointments').filter((a) => a.telemedPayment !== undefined && a.telemedPayment !== null).filter((a) => {
        const p = a.telemedPayment;
        return typeof p !== 'object' || !['PAID', 'REQUIRED'].includes(p.status)
          || (p.requiredAmount != null && !(typeof p.requiredAmount === 'number' && p.requiredAmount >= 0))
          || (p.currency != null && typeof p.currency !== 'string');
      }).map((a) => ({ appointments: a.id, telemedPayment: a.telemedPayment, problem: 'payment outside its vocabulary' }));
    },
  },
];
