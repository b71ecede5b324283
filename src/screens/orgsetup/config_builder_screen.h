// The configuration builder: picklist sets and their coded items, custom form definitions with
// their field schema, and print templates with placeholders; forms and templates are versioned
// definitions the backend numbers. Every list is read from the backend and reloaded after each
// change; a reply is shown only while the tab, site filter and set it was asked for still are.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"
#include "screens/orgsetup/setup_parts.h"

#include <QWidget>

class QVBoxLayout;

class ConfigBuilderScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    static const QStringList kPlaceholders;
    static const QStringList kFieldTypes;

    ConfigBuilderScreen(DesktopApi *api, int initialTab, QWidget *parent = nullptr);
    ~ConfigBuilderScreen() override;

    // Capitals, digits and "_": the text upper-cased and every other character one "_".
    static QString keyRule(const QString &text);
    // A field's name: the text lower-cased and every character but a–z, 0–9 and "_" one "_".
    static QString fieldNameRule(const QString &text);
    // The site a record of this scope is filed under: the chosen site for SITE, else none (null).
    static json::value siteIdFor(const QString &scope, const QString &siteId);
    // The name a new field takes: "field_<n>" for the smallest n past the count no entry uses.
    static QString newFieldName(const std::vector<json::object> &fields);
    // The number of fields of a form's stored schema (0 unless it is an object with a field list).
    static int fieldCount(const json::object &form);

    void setTab(int tab);
    void setSiteFilter(const QString &filter);
    QCoro::Task<void> selectSet(json::object set);

    QCoro::Task<void> _reload();
    QCoro::Task<void> _newSet();
    QCoro::Task<void> addItem(QString value, QString label);
    QCoro::Task<void> moveItem(json::object item, int by);
    QCoro::Task<void> switchItem(json::object item);
    QCoro::Task<void> switchSet(json::object set);
    QCoro::Task<void> cloneDefinition(bool forms, json::object record);
    QCoro::Task<void> switchDefinition(bool forms, json::object record);
    QCoro::Task<void> _form(std::optional<json::object> record);
    QCoro::Task<void> _tmpl(std::optional<json::object> record);
    // Writes the HTML as typed to the program's private temporary folder and opens it.
    void preview(const QString &html);
    // The text a record's site shows as: its site's code, else the id itself; "" for none.
    QString _site(const json::value *siteId) const;

    int tab() const { return m_tab; }
    const QString &siteFilter() const { return m_filter; }
    const Records &sets() const { return m_sets; }
    const Records &items() const { return m_items; }
    const Records &forms() const { return m_forms; }
    const Records &templates() const { return m_templates; }
    QString selectedSetId() const;
    const std::optional<QString> &error() const { return m_error; }
    // Whether a reload is on its way (the lists and inputs shown are about to be drawn again).
    bool reloading() const { return m_reloads > 0; }
    static QString previewPath();

private:
    QCoro::Task<void> _boot();
    Query _q() const;
    void render();
    QWidget *_siteSel();
    QWidget *_siteField(const QString &scope, const QString &siteId, std::function<void(QString)> onChanged);
    QWidget *_picklists();
    QWidget *_cards(const QString &title, const QString &newLabel, std::function<void()> onNew, const Records &records,
                    const char *titleKey, const QString &emptyText, std::function<void(json::object)> onEdit,
                    bool forms);
    QWidget *scopeChoice(std::shared_ptr<QString> scope, std::function<void()> redraw);
    // A dialog body built once that draws its site choice again (for the SITE scope) in
    // `siteHolder` at every redraw, then runs `also`; the dialog's redraw goes to `redraw`.
    BodyBuilder _bodyWithSite(QWidget *body, const SetupParts::Redraw &redraw, QVBoxLayout *siteHolder, std::shared_ptr<QString> scope,
                              std::shared_ptr<QString> site, std::function<void()> also = {});

    Records m_sites;
    Records m_sets;
    Records m_items;
    Records m_forms;
    Records m_templates;
    std::optional<json::object> m_selectedSet;
    QString m_filter = QStringLiteral("all");
    int m_tab = 0;
    std::optional<QString> m_error;
    LoadTicket m_loads;
    int m_reloads = 0;
    // One record-making write at a time (create, add, clone): their buttons are off meanwhile.
    BusyGuard m_creating;

    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
};
