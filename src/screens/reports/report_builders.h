// The stats and sections builders of the catalogue, one source file per family of reports:
// clinical (outpatient, triage, diagnoses, referrals, HIV), inpatient (wards, nursing, theatre),
// finance and pharmacy (with stock and diagnostics). Pure functions of the reply and sub-tab.
#pragma once

#include "core/common.h"
#include "screens/reports/report_catalogue.h"

namespace Reports {

// The date cells of one builder's rows, each UTC minute (with the time) or quarter hour (the day)
// made into text once, the times' local minutes found through one LocalWallClock: each local
// conversion asks the system for its time zone, and a report's rows hold thousands of moments.
class DateCells
{
public:
    QString operator()(const json::value *at, bool time = false)
    {
        if (time)
            return m_minutes(at, [this](const json::value *v) {
                const std::optional<QDateTime> wall = m_clock(v);
                return wall ? dateText(*wall, true) : jd(v, true);
            });
        return m_days(at, [](const json::value *v) { return jd(v); });
    }

private:
    LocalWallClock m_clock;
    MinuteTexts m_minutes;
    QuarterHourDays m_days;
};

QList<_Stat> opdStats(const json::object &r, const QString &);
QList<_Sec> opdSections(const json::object &r, const QString &);
QList<_Stat> triageStats(const json::object &r, const QString &);
QList<_Sec> triageSections(const json::object &r, const QString &);
QList<_Stat> clinicalStats(const json::object &r, const QString &);
QList<_Sec> clinicalSections(const json::object &r, const QString &);
QList<_Stat> referralsStats(const json::object &r, const QString &);
QList<_Sec> referralsSections(const json::object &r, const QString &);
QList<_Stat> hivCohortStats(const json::object &r, const QString &);
QList<_Sec> hivCohortSections(const json::object &r, const QString &);

QList<_Stat> ipdStats(const json::object &r, const QString &);
QList<_Sec> ipdSections(const json::object &r, const QString &);
QList<_Stat> ipdCensusStats(const json::object &r, const QString &);
QList<_Sec> ipdCensusSections(const json::object &r, const QString &);
QList<_Stat> nursingStats(const json::object &r, const QString &subTab);
QList<_Sec> nursingSections(const json::object &r, const QString &subTab);
QList<_Stat> theaterStats(const json::object &r, const QString &);
QList<_Sec> theaterSections(const json::object &r, const QString &);

QList<_Stat> cashierStats(const json::object &r, const QString &);
QList<_Sec> cashierSections(const json::object &r, const QString &);
QList<_Stat> financeStats(const json::object &r, const QString &);
QList<_Sec> financeSections(const json::object &r, const QString &);
QList<_Stat> cashierDailyStats(const json::object &r, const QString &);
QList<_Sec> cashierDailySections(const json::object &r, const QString &);
QList<_Stat> financeExtStats(const json::object &r, const QString &);
QList<_Sec> financeExtSections(const json::object &r, const QString &subTab);
QList<_Stat> orgKpiStats(const json::object &r, const QString &);
QList<_Sec> orgKpiSections(const json::object &r, const QString &);

QList<_Stat> labStats(const json::object &r, const QString &);
QList<_Sec> labSections(const json::object &r, const QString &);
QList<_Stat> radiologyStats(const json::object &r, const QString &);
QList<_Sec> radiologySections(const json::object &r, const QString &);
QList<_Stat> pharmacyStats(const json::object &r, const QString &);
QList<_Sec> pharmacySections(const json::object &r, const QString &);
QList<_Stat> dispensationStats(const json::object &r, const QString &);
QList<_Sec> dispensationSections(const json::object &r, const QString &);
QList<_Stat> adrReturnsStats(const json::object &r, const QString &subTab);
QList<_Sec> adrReturnsSections(const json::object &r, const QString &subTab);
QList<_Stat> stockStats(const json::object &r, const QString &);
QList<_Sec> stockSections(const json::object &r, const QString &);
QList<_Stat> lowStockStats(const json::object &r, const QString &);
QList<_Sec> lowStockSections(const json::object &r, const QString &);

} // namespace Reports
