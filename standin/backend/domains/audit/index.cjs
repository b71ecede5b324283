'use strict';
// Audit and record governance: corrections of saved records with their history.

const { correct, history } = require('./corrections.cjs');

module.exports = {
  routes: [
    { method: 'GET', path: '/api/record-corrections', handler: history },
    { method: 'POST', path: '/api/record-corrections', handler: correct },
  ],
};
