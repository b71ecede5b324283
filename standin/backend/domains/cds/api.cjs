'use strict';
// What other areas may ask of decision support. It owns the analyses and their ratings, the gap
// rules, the AI conversations and escalations, the knowledge base and the disease catalogue.

const { CATALOGUE, addEntry } = require('./catalogue.cjs');

// The twelve common diagnoses the demo visits are diagnosed with (their catalogue entries are
// `demo-dx-1` … `demo-dx-12` in this order): [icdCode, description, category].
const DEMO_DIAGNOSES = [
  ['B54', 'Malaria, unspecified', 'Infectious'], ['J06.9', 'Acute upper respiratory infection', 'Respiratory'],
  ['A09', 'Infectious gastroenteritis and colitis', 'Infectious'], ['I10', 'Essential (primary) hypertension', 'Cardiovascular'],
  ['E11.9', 'Type 2 diabetes mellitus without complications', 'Endocrine'], ['J18.9', 'Pneumonia, unspecified organism', 'Respiratory'],
  ['N39.0', 'Urinary tract infection, site not specified', 'Genitourinary'], ['K29.7', 'Gastritis, unspecified', 'Digestive'],
  ['L30.9', 'Dermatitis, unspecified', 'Skin'], ['O80', 'Single spontaneous delivery', 'Obstetric'],
  ['K02.9', 'Dental caries, unspecified', 'Dental'], ['D64.9', 'Anaemia, unspecified', 'Blood'],
];

module.exports = {
  DEMO_DIAGNOSES,
  // Every catalogue entry (the data import judges a file's rows against them).
  catalogueEntries: (store) => store.listAll(CATALOGUE),
  // A catalogue entry from an import (shared by every site), visible. Answers the entry.
  addCatalogueDisease: (store, fields) => addEntry(store, fields),
  // A catalogue entry a demo files as it stands; kept when one of that id is there. Answers
  // whether it was filed.
  seedDisease: (store, record) => {
    if (store.get(CATALOGUE, '', record.id)) return false;
    store.insert(CATALOGUE, '', record);
    return true;
  },
  // A page for the data browser (`options` as the store's `page`; {rows, total} in SQL): the
  // catalogue is every site's.
  diseasePage: (store, { sites, ...options }) => store.page(CATALOGUE, '', options),
};
