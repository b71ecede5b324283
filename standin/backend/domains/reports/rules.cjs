'use strict';
// The reports hold no records of their own and write nothing: every figure is read from the
// owning areas' records, whose rules are stated in their own rules.cjs. So there is no rule here.

module.exports = [];
