/*
 * Holds the doctor's form as data: each table pairs a displayed label with a key, and the
 * structured tables add an input kind and, for choices, the options. The three table functions
 * each build a constant list on first call and hand out a reference to that one copy. The general
 * blocks carry label and key alone, while the paediatric and gynaecological groups are made of
 * full field records built by a small helper. A last function walks those two structured tables
 * and flattens them into one list of label and key, so a field added to either appears there too.
 */
#include "screens/visits/visit_clinical_fields.h"

namespace {

// The default for choices lets 'i' and 't' fields leave it out; an 's' field has to pass its own
// list.
ClinicalField f(const char *label, const char *key, char kind, const char *choices = "")
{
    // The values fill ClinicalField by position, so this order must match the struct's. Label and
    // key are both QString, and swapping them would still compile. The texts are read as UTF-8
    // because some hold characters outside ASCII, such as "2–5×"; reading them as Latin-1 would
    // garble them.
    return {QString::fromUtf8(label), QString::fromUtf8(key), QChar(kind), QString::fromUtf8(choices)};
}

} // namespace

namespace ClinicalFields {

// Order matters here: blocks and their fields are lists, so a caller going through them meets them
// as written. These fields are not part of allClinicalExtraFields().
const QList<QPair<QString, QList<LabelKey>>> &generalBlocks()
{
    // The plain literals turn into QString through LabelKey's implicit conversion, without f().
    // Label and key may differ in wording: "Provisional Diagnosis" goes with the key "assessment".
    static const QList<QPair<QString, QList<LabelKey>>> blocks{
        {QStringLiteral("History"),
         {{"Presenting Complaint", "complaints"}, {"Clinical Notes", "clinicalNotes"}, {"Review of Systems (ROS)", "ros"},
          {"PMH / PSH", "pmhPsh"}, {"POH", "poh"}, {"PGH", "pgh"}, {"FSH", "fsh"}}},
        {QStringLiteral("Physical Examination"),
         {{"General Appearance", "generalAppearance"}, {"Respiratory", "respiratory"}, {"CVS", "cvs"}, {"ENT", "ent"},
          {"Abdomen & GUT", "abdomenGut"}, {"CNS", "cns"}, {"EYE", "eye"}, {"Muscular Skeletal", "muscularSkeletal"},
          {"Skin & Other(s)", "skinOthers"}}},
        {QStringLiteral("Assessment & Plan"),
         {{"PV / PR", "pvPr"}, {"Psychological Status", "psychologicalStatus"}, {"Provisional Diagnosis", "assessment"},
          {"Treatment Plan", "plan"}}},
    };
    return blocks;
}

// The reference stays valid until the program's statics are destroyed, so callers may keep
// pointers into the list.
const QList<ClinicalGroup> &paediatrics()
{
    // Only "|" parts the choices, so commas, slashes and brackets may stand inside one: the
    // nutritional status text holds four, the last being "Overweight / Obese". A choice containing
    // "|" would become two.
    static const QList<ClinicalGroup> groups{
        {QStringLiteral("Anthropometry"),
         {f("Weight (kg)", "paedWeightKg", 'i'), f("Height / Length (cm)", "paedHeightCm", 'i'),
          f("Head Circumference (cm)", "paedHeadCircCm", 'i'), f("MUAC (cm)", "paedMUACcm", 'i'),
          f("Nutritional Status", "paedNutritionalStatus", 's',
            "Well-nourished|At risk (MAM)|Severe Acute Malnutrition (SAM)|Overweight / Obese")}},
        {QStringLiteral("Birth History"),
         {f("Birth Weight (kg)", "paedBirthWeightKg", 'i'), f("Gestational Age at Birth (wks)", "paedGestAgeAtBirthWks", 'i'),
          f("Mode of Delivery", "paedModeOfDelivery", 's', "SVD (Normal)|Caesarean Section|Forceps|Vacuum / Ventouse|Breech|Other"),
          f("APGAR Score (1 min / 5 min)", "paedApgarScore", 'i'), f("Neonatal Complications", "paedNeonatalComplications", 't')}},
        {QStringLiteral("Nutrition & Feeding"),
         {f("Breastfeeding", "paedBreastfeeding", 's',
            "Exclusive breastfeeding|Mixed feeding|Formula only|Weaned|Never breastfed"),
          f("Feeding History / Complementary Foods", "paedFeedingHistory", 't')}},
        {QStringLiteral("Immunization"),
         {f("Immunization Status", "paedImmunizationStatus", 's', "Up to date|Incomplete — missed doses|Not immunized|Unknown"),
          f("Vaccine Notes / Missing", "paedVaccineNotes", 't')}},
        {QStringLiteral("Development"),
         {f("Developmental Milestones", "paedMilestones", 's',
            "Age-appropriate|Mild delay|Significant delay|Regression noted|Not assessed"),
          f("Developmental Concerns", "paedDevelopmentalConcerns", 't')}},
        {QStringLiteral("Presenting Symptoms"),
         {f("Fever Duration (days)", "paedFeverDays", 'i'),
          f("Convulsions / Seizures", "paedConvulsions", 's',
            "None|Febrile convulsion|Afebrile convulsion|History of seizures|Status epilepticus"),
          f("Vomiting", "paedVomiting", 's', "None|Once|Repeated (2–5×)|Persistent (>5×)|Projectile"),
          f("Diarrhoea", "paedDiarrhoea", 's',
            "None|Mild (<3 stools/day)|Moderate (3–6 stools/day)|Severe (>6 stools/day)|Bloody stool"),
          f("Dehydration", "paedDehydration", 's', "None|Mild|Moderate|Severe"),
          f("Respiratory Distress", "paedRespiratoryDistress", 's',
            "None|Mild (tachypnoea)|Moderate (subcostal recession)|Severe (nasal flaring + grunt)|Cyanosis"),
          f("Rash", "paedRash", 's', "None|Maculopapular|Vesicular|Petechial / Purpuric|Urticarial|Other")}},
    };
    return groups;
}

// Keys here begin with "gyn" and the paediatric ones with "paed". That keeps them apart where
// labels repeat: "Mode of Delivery" is in both tables, as gynModeOfDelivery and
// paedModeOfDelivery. Look a field up by key, not by label.
const QList<ClinicalGroup> &gynaecology()
{
    // A yes/no field and its count or details, such as gynStillBirth and gynNoStillBirths, are
    // separate entries; nothing in the table ties one to the other.
    static const QList<ClinicalGroup> groups{
        {QStringLiteral("Obstetric History"),
         {f("Gravidity", "gynGravidity", 'i'), f("Parity / No of Previous Pregnancies", "gynParity", 'i'),
          f("No of Surviving Children", "gynNoSurvivingChildren", 'i'), f("LMP (Last Menstrual Period)", "gynLmp", 'i'),
          f("EDD (Expected Delivery Date)", "gynEdd", 'i'), f("Gestational Age (weeks)", "gynGestationalAge", 'i'),
          f("Still Birth", "gynStillBirth", 's', "Yes|No"), f("No of Still Births", "gynNoStillBirths", 'i'),
          f("Abortions", "gynAbortions", 's', "Yes|No"), f("No of Abortions", "gynNoAbortions", 'i'),
          f("Caesarian", "gynCaesarian", 's', "Yes|No"), f("No of Caesarians", "gynNoCaesarians", 'i')}},
        {QStringLiteral("Antenatal"),
         {f("Infection", "gynInfection", 's', "Yes|No|Unknown"), f("Infection Details", "gynInfectionDetails", 't'),
          f("Had Accident During Pregnancy?", "gynHadAccident", 's', "Yes|No"),
          f("Details of Accident", "gynAccidentDetails", 't'), f("Smoking", "gynSmoking", 's', "Yes|No|Former Smoker"),
          f("Use of Drugs or Prescriptions", "gynUseOfDrugs", 's', "Yes|No"), f("Drug Details", "gynDrugDetails", 't'),
          f("Chronic Illness / Allergies", "gynChronicIllness", 's', "Yes|No"),
          f("Details of Illness / Allergies", "gynChronicIllnessDetails", 't')}},
        {QStringLiteral("Perinatal"),
         {f("Mode of Delivery", "gynModeOfDelivery", 's', "Normal Vaginal Delivery|Caesarean Section|Forceps|Vacuum|Breech|Other"),
          f("Delivery Complications", "gynDeliveryComplications", 's', "None|PPH|Prolonged Labour|Fetal Distress|Cord Prolapse|Other"),
          f("Amount of Blood Lost (mls)", "gynBloodLostMl", 'i'), f("Duration of Labour (mins)", "gynLabourDurationMin", 'i'),
          f("Mother's Condition", "gynMothersCondition", 's', "Good|Fair|Poor|Critical|Deceased"),
          f("Details of Condition", "gynConditionDetails", 't'), f("Baby Alive", "gynBabyAlive", 's', "Yes|No"),
          f("If No, Describe Cause of Death", "gynCauseOfDeath", 'i')}},
    };
    return groups;
}

} // namespace ClinicalFields

// Group titles, kinds and choices are dropped. The list is built anew on each call and belongs to
// the caller, who may change it without touching the tables.
QList<LabelKey> allClinicalExtraFields()
{
    QList<LabelKey> all;
    // Pointers, since an initializer list cannot hold references; this way neither table is
    // copied. They point at function statics, so they outlive the loop. Paediatrics stands first,
    // which sets the order of the result.
    for (const auto *section : {&ClinicalFields::paediatrics(), &ClinicalFields::gynaecology()})
        for (const ClinicalGroup &g : *section)
            for (const ClinicalField &field : g.fields)
                all.append({field.label, field.key});
    // By group, 5+5+2+2+2+7 = 23 paediatric and 12+9+8 = 29 gynaecological entries, 52 in all.
    return all;
}
