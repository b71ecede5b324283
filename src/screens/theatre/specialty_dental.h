// The dental chart of one patient: findings and planned procedures by tooth, completion, and the
// charge request a cashier posts later.
#pragma once

#include "screens/theatre/specialty_tab.h"

#include <optional>

class TextField;

class SpecialtyDental : public SpecialtyTab
{
    Q_OBJECT
public:
    SpecialtyDental(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent = nullptr);

    // The body of "Add".
    static json::object addBody(const QString &pid, const QString &tooth, const QString &finding, const QString &procedure,
                                const QString &catalogueId, const QString &visitId);
    // A visit's choice label: its code (else the first 8 characters of its id), status, invoice note.
    static QString visitLabel(const json::object &visit);
    static QString chargeLabel(const QString &chargeStatus);

    const std::optional<json::object> &record() const { return m_record; }
    QString visitId() const { return m_visitId; }
    QString finding() const { return m_finding; }
    void setVisit(const QString &id);
    void setCatalogue(const QString &id);
    void setFinding(const QString &code);

    QCoro::Task<void> _load() override;
    QCoro::Task<void> add();
    QCoro::Task<void> complete(QString id);
    QCoro::Task<void> requestCharge(json::object entry);

private:
    QCoro::Task<void> _loadVisits();
    QCoro::Task<void> _loadCatalogue();
    void rebuild();

    Records m_catalogue;
    Records m_visits;
    QString m_catalogueId;
    QString m_visitId;
    QString m_finding = QStringLiteral("CARIES");
    std::optional<json::object> m_record;
    TextField *m_tooth;
    TextField *m_procedure;
};
