'use strict';
// Workflows: the workflow definitions (written by the workflow builder), the instances that
// follow a record through their stages, the approvals and tasks they raise, and the SLA rules
// with the metrics measured against them.

const { workflowRoutes } = require('./workflows.cjs');
const { approvalRoutes } = require('./approvals.cjs');
const { taskRoutes } = require('./tasks.cjs');
const { slaRoutes } = require('./sla-rules.cjs');

module.exports = {
  routes: [...workflowRoutes, ...approvalRoutes, ...taskRoutes, ...slaRoutes],
};
