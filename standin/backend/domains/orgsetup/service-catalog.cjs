'use strict';
// The service catalogue, read by the invoice workspace (name and price) and the
// laboratory (a test's code, result type, normal range, unit and specimen).
// A service with a `siteId` belongs to that site; one without, to every site.

function serviceCatalog(ctx) {
  const site = ctx.url.searchParams.get('site_id') ?? '';
  const rows = ctx.app.store.listAll('service-catalog').filter((s) => !site || !s.siteId || s.siteId === site);
  return { status: 200, body: rows };
}

module.exports = { serviceCatalog };
