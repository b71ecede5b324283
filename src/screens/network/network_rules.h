// The network area's rules without widgets: words for codes, the tab table and where a key leads,
// the command centre's query text, pager and list routing. The screens and the tests call them.
#pragma once

#include "core/api/api_path.h"
#include "core/common.h"
#include "core/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <vector>

namespace Network {

// ---- Words -----------------------------------------------------------------------------------

// A code in words: "UNDER_REVIEW" → "Under review"; "" stays "".
QString enumLabel(const json::value *value);
QString enumLabel(const QString &code);
// The same, but "—" for an absent or empty value (the command centre's cells).
QString pretty(const json::value *value);
// A date-time in UTC as "YYYY-MM-DD HH:MM UTC"; "—" when absent or not a date-time.
QString when(const json::value *value);

// ---- The network page's tabs -------------------------------------------------------------------

constexpr int kTabCount = 15;
constexpr int kCommandTab = 0;
constexpr int kPractitionersTab = 1;
constexpr int kReviewTab = 2;
constexpr int kLicensingTab = 3;
constexpr int kContractsTab = 4;
constexpr int kProvidersTab = 5;
constexpr int kConsentTab = 9;
constexpr int kContinuityTab = 10;
constexpr int kReferralsTab = 11;
constexpr int kResponsibilityTab = 13;
constexpr int kAiTab = 14;
// The tab buttons' texts in order.
const QStringList &tabLabels();
// The tab a navigation key names ("practitioners" 1 … "ai" 14); none for any other key, the
// command centre's own tab included.
std::optional<int> tabForKey(const QString &key);

// Where a navigation key and id lead from the page as it is.
struct GoState
{
    int tab = kPractitionersTab;
    std::optional<QString> providerFocus;
    std::optional<QString> referralFocus;
};
struct GoResult
{
    GoState state;
    std::optional<QString> openPractitioner; // the detail to open over the register
};
// None when the key names no tab: nothing changes.
std::optional<GoResult> go(const QString &key, const std::optional<QString> &id);

// ---- The command centre ------------------------------------------------------------------------

// Filters in the order their keys were first set.
using Pairs = QList<QPair<QString, QString>>;
// Sets a key in place (a new key goes last).
void setPair(Pairs &pairs, const QString &key, const QString &value);
QString pairValue(const Pairs &pairs, const QString &key);
// The query text of a command call: the filters (when `withFilters`) with the extra pairs set over
// them, empty values dropped; "" when nothing is left, else "?" and the form-encoded pairs.
QString queryText(const Pairs &filters, const Pairs &extra = {}, bool withFilters = true);

// The pager of a paged reply.
struct PagerState
{
    long long total = 0;
    long long limit = 1;
    long long page = 1;
    long long pages = 1;
};
PagerState pagerOf(const json::object &reply, long long page);
// "51 total · page 2 of 3".
QString pagerText(const PagerState &pager);

// Where a list row's "Open" leads: a tab key and the id to focus; none when it leads nowhere.
struct OpenTarget
{
    QString key;
    std::optional<QString> id;
    friend bool operator==(const OpenTarget &, const OpenTarget &) = default;
};
std::optional<OpenTarget> listRowTarget(const QString &kind, const json::object &row);
// Where an activity row's "Open" leads by its linkType; none for a type that leads nowhere.
std::optional<OpenTarget> activityTarget(const json::object &row);

// The view buttons in order: key and text.
const QList<QPair<QString, QString>> &viewButtons();
// Whether a view button shows, from the main reply (none while it has not come).
bool viewShows(const QString &key, const json::object *summary);
// The first part of a view key ("exception:ex-1" → "exception") and the rest ("ex-1").
QPair<QString, QString> splitView(const QString &view);

// ---- The analysis views' texts ------------------------------------------------------------------

// A number of seconds as "59 s", "2 min", "1.5 h", "1.0 d"; "N/A" for a negative value or one that
// is not a number.
QString duration(const json::value *seconds);
// A median record {median, n} as "<duration> (n=<n>)"; "N/A" when it is no object, its n is 0 or
// its median is missing.
QString medianText(const json::value *record);
// A fraction as a whole percentage ("50%"); "N/A" when it is not a number.
QString percent(const json::value *fraction);
// The value as a whole number: 0 when missing or not a number, cut towards zero.
long long wholeCount(const json::value *value);
// The first ten characters of a text (a date-time's date); "—" when missing or empty.
QString dateOnly(const json::value *value);

// One funnel stage as drawn: its bar's width (of 120 for the largest count) and its share of the
// first stage.
struct FunnelStage
{
    double barWidth = 0;
    QString share;
};
QList<FunnelStage> funnelStages(const QList<double> &counts);

// ---- Referrals -----------------------------------------------------------------------------------

// The list's query: status, urgency, the trimmed search text and actionRequired=true, each only
// when it applies, in that order.
Query referralQuery(const QString &status, const QString &urgency, const QString &search, bool needsAttention);
// The eight count tiles: label and figure (the first seven summed over `counts`, the eighth the
// reply's actionRequired as sent, "0" when absent).
QList<QPair<QString, QString>> referralTiles(const json::object &reply);
// What a status offers on the desktop.
bool referralSchedulable(const QString &status);
bool referralCancellable(const QString &status);
// A local date ("YYYY-MM-DD") and time ("HH:MM", "09:00" when empty) of `zone` as UTC text with
// milliseconds and a closing Z; "" when the date does not read.
QString scheduledAt(const QString &date, const QString &time, const QTimeZone &zone);
// A date-time as local "YYYY-MM-DD HH:MM"; "—" when absent or not a date-time.
QString localDateTime(const json::value *value);
// The appointment text after a date or a time is picked: "YYYY-MM-DD HH:MM".
QString appointmentWithDate(const QString &appointment, const QString &date);
QString appointmentWithTime(const QString &appointment, const QTime &time, const QString &today);

// ---- Care responsibility ----------------------------------------------------------------------------

// The list's query text: "page=N&limit=25", then bucket, type and the trimmed search text
// (form-encoded: a blank as "+") when set.
QString responsibilityQuery(int page, const QString &bucket, const QString &type, const QString &search);
// A time exactly as sent: its first "T" as a blank, cut to 16 characters; "—" when absent.
QString timeAsSent(const json::value *value);
// Whether a record offers a handover: a follow-up or result review, active, accepted or needing
// reassignment, with no handover under way.
bool handoverOffered(const json::object &detail);

// ---- Label tables ------------------------------------------------------------------------------

// A code's words in one group of a label table; the code itself when the group or entry is missing.
QString labelOf(const json::object &labels, const char *group, const QString &code);
// A group that lists codes, as texts; empty when missing.
QStringList codesOf(const json::object &labels, const char *group);

// ---- Partner providers: words --------------------------------------------------------------------

// The thirteen provider type codes in the order every list offers them.
const QStringList &providerTypes();
// A provider type in words ("IMAGING_CENTRE" → "Imaging centre"; the ambulance service says it
// records no dispatch or arrival times); an unknown code in words as enumLabel gives them.
QString providerTypeLabel(const QString &code);
// The ten facility credential type codes in order.
const QStringList &credentialTypes();
// A facility credential type's label ("PHARMACIST_REGISTRATION" → "Responsible pharmacist
// registration"); an unknown code in words as enumLabel gives them.
QString credentialTypeLabel(const QString &code);
// A date as sent, cut to its first ten characters; "—" for an absent or null value.
QString dayText(const json::value *value);

// ---- Partner providers: the list ----------------------------------------------------------------

// The nine network statuses of a provider, in their order.
const QStringList &providerStatuses();
// The eligibility codes in order, and a code's label: none reads "Not active yet", an unknown
// code stays as it is.
const QStringList &eligibilityCodes();
QString eligibilityLabel(const QString &code);
QString eligibilityLabel(const json::value *value);

// The summary tiles: the reply's key and the tile's label, in order.
const QList<QPair<QString, QString>> &providerTiles();
// A tile's figure: the count under the key as sent ("0" when absent).
QString tileFigure(const json::object &summary, const QString &key);
// What waits for a verifier's decision in a status; none when nothing does.
std::optional<QString> decisionPhrase(const QString &networkStatus);
// "1 application waiting for your decision", "2 applications …".
QString awaitingHeading(qsizetype count);

// The list's query: "?" and the set filters in the order first set, form-encoded (a blank as
// "+"); "" when no filter has a value.
QString providerQuery(const Pairs &filters);
// Whether any filter holds a value ("Clear filters" shows).
bool anyFilterSet(const Pairs &filters);
// The text in place of an empty table.
QString noProvidersText(const Pairs &filters);

// The table's cells.
QString providerName(const json::object &row);      // trading name, else legal name
QString providerLegalUnder(const json::object &row); // the legal name under a trading name, else ""
QString primaryLocationText(const json::object &row);
QString requiredCredentialsText(const json::object &row);
QString licenceExpiryText(const json::object &row);
// One line per outstanding action ("• …"), joined by line breaks; "None" when there are none.
QString outstandingActionsText(const json::object &row);

// The organisation picker's options (the own organisation first, as "(my organisation)"), or
// none when the context does not offer the picker.
std::optional<QList<QPair<QString, QString>>> organisationChoices(const json::object *context);

// ---- Listing readiness ---------------------------------------------------------------------------

// "3 of 5 providers appear in public Find care. …".
QString readinessSentence(const json::object &reply);
// Whether the reply says the organisation has no provider (a total of 0, missing or not a number).
bool readinessHasNoProviders(const json::object &reply);

} // namespace Network

// ---- Partner providers: the provider detail ------------------------------------------------------

#include <QDateTime>
#include <QHash>

namespace Network {

// A required credential's state in words ("Awaiting verification" for PENDING); others unchanged.
QString requiredStateLabel(const QString &state);

// A status step the detail offers for a provider's `networkStatus`.
struct ProviderStep
{
    QString code;
    QString label;
    bool needsReason = false; // asks for a reason first and is drawn as danger
};
// The steps of a status in order (none for a status outside the table).
QList<ProviderStep> statusSteps(const QString &networkStatus);
// Steps the platform's verification staff alone take.
bool verifierOnlyStep(const QString &code);
struct OfferedSteps
{
    QList<ProviderStep> steps;
    bool awaitingVerification = false; // the status had steps only a verifier may take
};
OfferedSteps offeredSteps(const QString &networkStatus, bool canVerify);

// The badge beside a representative, by precedence: accepted, superseded, no invitation, expired,
// invited. `now` is the local clock's.
QString invitationState(const json::object &representative, const QDateTime &now);

// The profile form's keys in the order they show, with their labels.
const QList<QPair<QString, QString>> &profileFields();
// The profile save's body: legalEntityName (as typed, even empty), notes and the profile keys as
// typed or null when empty, then publicDirectoryListed.
json::object profileBody(const QHash<QString, QString> &texts, bool hidden);

// The location editor's countries in order.
const QStringList &locationCountries();
// A location editor's values as typed.
struct LocationForm
{
    QString locationName, addressLine1, addressLine2, cityOrDistrict, region, country, telephone, email, latitude,
        longitude, hours;
    bool isPrimary = false;
    bool isActive = true;
};
// The problem with a typed coordinate (none when it is empty or a number).
std::optional<QString> coordinateProblem(const QString &label, const QString &text);
// The thirteen-key body of a location save.
json::object locationBody(const LocationForm &form);
// The address line of a location: its parts that are present, joined by ", ".
QString locationAddress(const json::object &location);

// A credential upload's values: the type, number and authority as typed, dates and location
// (empty: not chosen), and the credential it renews (empty for a new one).
struct UploadForm
{
    QString credentialType, credentialNumber, issuingAuthority, issuedDate, expiryDate, locationId, replaces;
};
// The upload's text parts in order, empty ones left out.
QList<QPair<QString, QString>> uploadParts(const UploadForm &form);
// A credential's grey lines under its name.
QString credentialNumberLine(const json::object &credential);
QString credentialVerifiedLine(const json::object &credential);

// ---- Partner providers: adding one ----------------------------------------------------------------

// The relationship choices of a new provider: code and label, in the order offered.
const QList<QPair<QString, QString>> &ownershipChoices();
QString ownershipLabel(const QString &relationship);

// What the add dialog holds (texts as typed).
struct NewProvider
{
    QString relationship = QStringLiteral("HOSPITAL");
    QString type = QStringLiteral("CLINIC");
    QString linkedSiteId;
    QString parentProviderId;
    QString legalName;
    QString tradingName;
    QString email;
    QString notes;
};
// HOSPITAL for the hospital itself, else the chosen type.
QString effectiveProviderType(const NewProvider &form);
// A department or an affiliate of a hospital.
bool isChildProvider(const NewProvider &form);
// A legal name of two characters or more once trimmed, and a parent for a child.
bool canCreateProvider(const NewProvider &form);
// The types a relationship offers (none for the hospital itself).
QStringList typesOffered(const QString &relationship);
// A relationship chosen (none keeps it): its preset type, no parent.
void chooseRelationship(NewProvider &form, const std::optional<QString> &relationship);
// The credential types a provider of `type` must hold before activation, by the context's
// requirement rows (active and required rows for that type or for every type), in row order.
QStringList requiredCredentialTypes(const json::object &context, const QString &type);
// The create body: the nine keys in order.
json::object newProviderBody(const NewProvider &form, const json::object &context);
// The id of the one listed provider whose legal name is `name` (ignoring case); none for no such
// provider or more than one.
std::optional<QString> existingProviderId(const Records &rows, const QString &name);

// ---- Partner providers: credential review ------------------------------------------------------------

// A pending credential as the queue lists it: "<provider> — <type> · No. <number> · expires <date>".
QString pendingCredentialLine(const json::object &row);
// The review dialog's subtitle; the provider leads only when the record names one.
QString reviewSubtitle(const json::object &credential);
// The verification methods in order.
const QStringList &verificationMethods();
// The verify body: the method, then the source and the notes only when not empty (as typed).
json::object verifyBody(const QString &method, const QString &source, const QString &notes);
json::object rejectBody(const QString &notes, bool requestReplacement);
// What a decision tells when done.
QString reviewDoneText(bool verify, bool requestReplacement);

// ---- Partner providers: credential requirements ----------------------------------------------------

// The provider types the requirements editor offers (after "All types"), in order.
const QStringList &requirementProviderTypes();
// Warning days as typed, comma-separated: the whole numbers above 0 in the order written; the
// rest dropped.
json::array warningDays(const QString &text);
// A list of warning days as the editor shows it: "30, 7"; "" when it is no list.
QString warningDaysText(const json::value *days);
// A loaded requirement as a working row: the record with its "days" text.
json::object requirementWorkingRow(const json::object &record);
// The row "Add requirement" appends.
json::object newRequirementRow();
// The whole policy as saved: {"rows": [...]} with the six keys of each working row in order.
json::object requirementsBody(const Records &rows);


// The network page's "Hospitals" tab.
constexpr int kHospitalsTab = 6;

// ---- Provider services: the offerings of one provider ------------------------------------------

// The offering's own name, else the catalogue service's.
QString offeringName(const json::object &offering);
// What a search looks in, per offering, lower-cased: its own name, the catalogue name, the
// category and the location. Made once per list read, so a keystroke only compares.
std::vector<QString> offeringHaystacks(const Records &all);
// The places in `all` of the offerings a search (trimmed, any case) and a status (empty: any) let
// through, in the backend's order.
std::vector<int> shownOfferings(const Records &all, const std::vector<QString> &haystacks, const QString &search, const QString &status);
// How many offerings "Activate all" takes up, whatever the filter: drafts, inactive, rejected and
// pending approval.
int offeringsToActivate(const Records &all);
// How many offerings accept online booking requests.
int offeringsBooking(const Records &all);
// The cells of an offering's row.
QString offeringPrice(const json::object &offering);
QString offeringTurnaround(const json::object &offering);
QString offeringBooking(const json::object &offering);
QString offeringEligibility(const json::object &offering);

// A decision on one offering: the button's label and the action sent.
struct OfferingDecision
{
    QString label;
    QString action; // approve, reject, activate, deactivate
};
// What an offering's status and pending changes offer, in order.
QList<OfferingDecision> offeringDecisions(const json::object &offering);
// "Service approved", "Service rejected", "Service activated", "Service deactivated".
QString decisionDoneText(const QString &action);

// The grey lines of the booking participation notice (between its bold first line and its last):
// why the hospital does not accept online bookings yet.
QStringList participationReasons(const json::object &participation);
// Whether the notice offers "Accept Veltora bookings for this hospital": on and verified.
bool participationCanAccept(const json::object &participation);

// A confirmed bulk action over the offerings the filter lets through.
struct BulkOfferingAction
{
    QString key;     // the button's object name
    QString button;
    QString title;
    QString message;
    QString subPath;      // under the provider's address
    QString visibilityKey; // "visible" or "acceptsRequests"; empty for the removal
    bool on = false;
    bool danger = false;
    std::function<QString(const json::object &reply)> result;
};
// The five actions over the `n` offerings shown, in order; `filtered` when a search or a status is
// set (the removal then reads "all matching").
QList<BulkOfferingAction> bulkOfferingActions(qsizetype n, bool filtered);
// The action's body over these ids: {ids, visible | acceptsRequests} or {ids}.
json::object bulkOfferingBody(const BulkOfferingAction &action, const QStringList &ids);
// The removal's result: "3 removed", then ", 2 kept because they are in use" when any were kept.
QString removalText(const json::object &reply);
// "Add all services": "4 services added as drafts", or "Nothing new to add".
QString addAllText(const json::object &reply);
// The first active location (one whose isActive is not false); none without one.
std::optional<json::object> firstActiveLocation(const Records &locations);

// The offering editor's pricing types: code and label, in order.
const QList<QPair<QString, QString>> &pricingTypes();
// The price box's label for a type; empty for the types without one (per kilometre, quote only).
QString priceFieldLabel(const QString &pricingType);
// The availability codes the editor offers, in order.
const QStringList &offeringAvailability();

// What the offering editor holds: its choices and its boxes as typed.
struct OfferingForm
{
    QString pricingType = QStringLiteral("FIXED");
    bool pricePublic = false;
    bool acceptsRequests = true;
    QString availabilityType = QStringLiteral("BUSINESS_HOURS");
    bool bookingRequired = false;
    bool referralRequired = false;
    QString catalogServiceId;
    QString internalServiceId;
    QString locationId;
    QString estimatedTurnaroundUnit = QStringLiteral("HOURS");
    QString surchargeKind = QStringLiteral("FLAT");
    QString cashPrice;
    QString currency = QStringLiteral("UGX");
    QString turnaround;
    QString notes;
    // baseFee, perKm, minCharge, maxDistanceKm, waitingPerHour, surchargeValue, surchargeLabel,
    // minUnits, maxUnits
    QHash<QString, QString> terms;
};
// The editor's first values: the offering's (none: adding) and the first active location.
OfferingForm offeringForm(const std::optional<json::object> &offering, const Records &locations);
// The figure boxes the type shows, each with its label: [key, label]; "cashPrice" and
// "turnaround" among them.
QList<QPair<QString, QString>> offeringFigureBoxes(const QString &pricingType);
// A filled figure box that does not read as a number: the message to show under it; none when it
// reads or is empty.
std::optional<QString> offeringFigureProblem(const QString &label, const QString &text);
// Whether Save may be pressed: every figure box the type shows empty or a number, and, when
// adding, a location and a service chosen.
bool offeringCanSave(const OfferingForm &form, bool adding);
// The save body in its order; when adding, the service's key and the location follow.
json::object offeringBody(const OfferingForm &form, bool adding);

} // namespace Network

// ---- Provider agreements ----------------------------------------------------------------------------

namespace Network {

constexpr int kAgreementsTab = 7;
constexpr int kDirectoryTab = 8;

// The agreement types, statuses and commercial models in the order every list offers them.
const QStringList &agreementTypes();
const QStringList &agreementStatuses();
const QStringList &commercialModels();
// A type as the table shows it: its words without the "_AGREEMENT" ending ("Referral partner").
QString agreementTypeShort(const QString &code);
// A provider entry's label: its trading name, else its legal name, else its name.
QString agreementProviderLabel(const json::object &provider);

// The network list's filters, each empty for all.
struct AgreementFilters
{
    QString providerId, providerType, type, status, expiryDays;
};
// The set filters in their fixed order ("" with none: the list is then asked for with a bare "?").
QString agreementListQuery(const AgreementFilters &filters);
// The nine count tiles: the summary's key and the tile's label, in order.
const QList<QPair<QString, QString>> &agreementTiles();
// The provider view's line on the agreement policy.
QString agreementPolicyLine(bool required, bool satisfied);

// A document kind the detail lists for a record: its code, label, and whether one is uploaded.
struct AgreementDoc
{
    QString kind, label;
    bool uploaded = false;
};
QList<AgreementDoc> agreementDocs(const json::object &agreement);
// Whether a document of the kind may be uploaded while the agreement has the status.
bool agreementUploadAllowed(const QString &kind, const QString &status);
// The detail's buttons before "Close" for a status: "send", "activate", "terminate", "cancel".
QStringList agreementActions(const QString &status, bool terminating);

// The detail's lines.
QString agreementFactsLine(const json::object &agreement);
// "" without a commercial model.
QString agreementCommercialLine(const json::object &agreement);
QString agreementSentLine(const json::object &agreement);
QString agreementAcceptedLine(const json::object &agreement);
// "" without a termination reason.
QString agreementTerminatedLine(const json::object &agreement);
QString agreementHistoryLine(const json::object &event);
// A status a lifecycle action leads to, for reading a lost answer back.
QString agreementStatusAfter(const QString &action);

// What the new-agreement dialog holds.
struct NewAgreement
{
    QString providerId;
    QString reference;
    QString version = QStringLiteral("v1");
    QString type = QStringLiteral("NETWORK_PARTICIPATION_AGREEMENT");
    QString model = QStringLiteral("NO_COMMERCIAL_FEE");
    QString effective;
    QString expiry; // empty: no end date
    bool dataSharing = false;
    bool sla = false;
    bool digital = true;
};
// A provider chosen and a reference of two characters or more once trimmed.
bool canCreateAgreement(const NewAgreement &form);
// The create body in its key order; no expiryDate key without an expiry date.
json::object newAgreementBody(const NewAgreement &form);

} // namespace Network

// ---- The service directory -------------------------------------------------------------------------

namespace Network {

// The offerings' query: the set filters in the order first set, form-encoded (a blank as "+");
// "" with none set (the list is then asked for with a bare "?").
QString directoryQuery(const Pairs &filters);
// The catalogue search as its "q=" value, form-encoded; the parameter is always sent.
QString catalogQuery(const QString &search);
// An offering's estimated turnaround: "Not set", or the value and the unit in lower-case words.
QString directoryTurnaround(const json::object &offering);
// The price cell: "Not set" without a price, else the whole price grouped and the currency.
QString directoryPrice(const json::object &offering);
// A reason code in words; an unknown code as it is.
QString eligibilityReasonWords(const QString &code);
// The eligibility cell: none for no eligibility, else the badge's word ("Eligible"/"Ineligible")
// and, for an ineligible offering, a line per reason.
struct OfferingEligibility
{
    bool eligible = false;
    QStringList reasons;
};
std::optional<OfferingEligibility> directoryEligibility(const json::object &offering);

// The pricingConfig boxes a pricing type shows: key and label.
QList<QPair<QString, QString>> pricingConfigBoxes(const QString &pricingType);
// The price box's label for a pricing type; none where the type has no price box.
std::optional<QString> priceLabel(const QString &pricingType);

// What the directory's offering editor holds (texts as typed).
struct DirectoryEdit
{
    QString availability, pricingType, unit;
    bool bookingRequired = false, referralRequired = false, pricePublic = false, acceptsRequests = true;
    QString price, currency, turnaround, notes;
    QHash<QString, QString> config; // the seven pricingConfig boxes
    QString loadedType;             // the pricing type the offering was loaded with
    json::object loadedConfig;      // its pricingConfig as loaded
};
DirectoryEdit directoryEdit(const json::object &offering);
// The first box that holds text that is no number for it (a price, the turnaround or a pricing
// term of the chosen type); none when every filled box reads.
std::optional<QString> directoryEditProblem(const DirectoryEdit &edit);
// The save's body in its key order. An offering loaded and saved as PER_KM keeps the terms the
// editor does not show (its night surcharge).
json::object directoryEditBody(const DirectoryEdit &edit);

// The master catalogue editor's body: code and name as typed, the codes, specialty and
// description as typed or null when empty.
json::object catalogEntryBody(const QString &code, const QString &name, const QString &type, const QString &category,
                              const QString &specialty, const QString &description);
// What publishing tells: "Nothing new to add", or the count cut to a whole number and
// " services added to the network catalogue".
QString publishedText(const json::value *imported);

} // namespace Network
