'use strict';
// Theatre and departments: the operating theatre with its safety record, physiotherapy referrals,
// the mortuary register, the specialty clinics and patients' home-visit requests.

const { physioRoutes } = require('./physio.cjs');
const { theatreRoutes } = require('./theatre.cjs');
const { mortuaryRoutes } = require('./mortuary.cjs');
const { specialtyRoutes } = require('./specialty.cjs');
const { homeVisitRoutes } = require('./home-visit-requests.cjs');

module.exports = {
  routes: [...physioRoutes, ...theatreRoutes, ...mortuaryRoutes, ...specialtyRoutes, ...homeVisitRoutes],
};
