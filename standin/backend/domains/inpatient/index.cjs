'use strict';
// Inpatient care: the site's wards, each with its daily rate (`dailyRate`,
// a number or numeric text), which a visit's ward stay charge is priced by.
// Listed with `?site_id=`.

module.exports = {
  routes: [],
  collections: ['wards'],
};
