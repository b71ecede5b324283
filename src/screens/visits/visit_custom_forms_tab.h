// The site's custom forms for the visit: pick one, fill it in, submit it; the responses already
// filed for the visit below.
#pragma once

#include "core/json.h"
#include "kit/web_kit.h"
#include "screens/visits/visit_panel.h"

#include <QCoroTask>
#include <QPointer>

#include <map>
#include <optional>

class QVBoxLayout;

class VisitCustomFormsTab : public VisitPanel, public WebKit
{
    Q_OBJECT
public:
    VisitCustomFormsTab(DesktopApi *api, QString visitId, QString siteId);
    void refresh() override;
    // The answers of the open form, by field name (only fields touched since it was opened).
    const json::object &answers() const { return _answers; }
    // The answer as a submitted response shows it: text as itself, a list as its JSON text,
    // true/false as words, "—" for none.
    static QString answerText(const json::value *answer);

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _open(json::object form);
    QCoro::Task<void> _submit();
    QCoro::Task<void> _post(QString formId, json::object answers);
    Options optionsOf(const json::object &field) const;
    QWidget *_field(const json::object &field);
    QWidget *formsView();
    QWidget *responsesView();
    void redraw();

    QString m_visitId;
    QString m_siteId;
    Records _forms;
    Records _responses;
    std::optional<json::object> _selected;
    json::object _answers;
    std::map<QString, Records> _picklists;
    bool _submitting = false;
    // The text editors of the open form, by field name: kept across redraws so typing never loses
    // the focus; dropped when another form is opened.
    std::map<QString, QPointer<TextField>> m_editors;
    QVBoxLayout *m_host;
    QPointer<QWidget> m_view;
};
