'use strict';
// A patient's laboratory orders for the patient profile: those of the given
// visits or carrying the patient's id, newest first, each with its results.

// `visitIds`: the patient's visits (from the visits area).
function labOrdersOfPatient(store, patientId, visitIds) {
  const ids = visitIds.map(String);
  const rows = store.db.prepare(
    `SELECT data FROM records WHERE collection = 'visits/lab-orders'
       AND (data ->> '$.patientId' = ? OR parent_id IN (SELECT value FROM json_each(?)))
     ORDER BY data ->> '$.createdAt' DESC, seq DESC`,
  ).all(String(patientId), JSON.stringify(ids)).map((row) => JSON.parse(row.data));
  const results = store.db.prepare(
    "SELECT data FROM records WHERE collection = 'lab-results' AND data ->> '$.labOrderId' = ? ORDER BY seq",
  );
  return rows.map((order) => ({ ...order, results: order.results ?? results.all(order.id).map((r) => JSON.parse(r.data)) }));
}

module.exports = { labOrdersOfPatient };
