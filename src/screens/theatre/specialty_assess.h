// The template assessments of one service: a form made from the chosen template, the flags of the
// last save and the patient's records of the service.
#pragma once

#include "screens/theatre/specialty_tab.h"

#include <QList>
#include <QPair>

#include <optional>

class TextField;

class SpecialtyAssess : public SpecialtyTab
{
    Q_OBJECT
public:
    SpecialtyAssess(SpecialtyScreen *page, json::object patient, QString service, bool canWrite, QWidget *parent = nullptr);
    // `data`: the stored ticks and choices, then every text that is not empty over them.
    static json::object dataOf(const json::object &stored, const QList<QPair<QString, QString>> &texts);

    const Records &templates() const { return m_templates; }
    const Records &records() const { return m_records; }
    QString chosen() const { return m_key; }
    const std::optional<json::object> &lastSave() const { return m_lastSave; }
    json::object data() const;
    void choose(const QString &key);
    void setStored(const QString &name, json::value value);
    TextField *textField(const QString &name);
    QCoro::Task<void> save();

private:
    QCoro::Task<void> _loadTemplates();
    QCoro::Task<void> _loadRecords();
    const json::object *selected() const;
    QWidget *fieldControl(const json::object &field);
    void rebuild();

    QString m_service;
    Records m_templates;
    Records m_records;
    QString m_key;
    json::object m_stored;
    QList<QPair<QString, TextField *>> m_texts;
    std::optional<json::object> m_lastSave;
};
