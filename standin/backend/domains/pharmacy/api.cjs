'use strict';
// What other areas may ask of the pharmacy. It owns items and stock batches, prescription items,
// dispensing and adverse reactions.

const { itemById } = require('./inventory.cjs');

module.exports = { itemById };
