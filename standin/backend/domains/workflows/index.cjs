'use strict';
// Workflows: the instances that follow a record through its stages, and the
// workflow definitions they start from (written by the workflow builder).

const { workflowRoutes } = require('./workflows.cjs');

module.exports = {
  routes: [...workflowRoutes],
};
