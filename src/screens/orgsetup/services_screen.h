// A site's priced catalogue of services: its own and the organisation's shared ones, searched,
// filtered and paged 100 at a time, with the add and edit form (laboratory details for a lab test,
// a duration for a bookable service), the status switch and delete.
#pragma once

#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <vector>

class CardList;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

class ServicesScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;

    explicit ServicesScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~ServicesScreen() override;

    // What the listing shows for these items and filters: search, category and status filters,
    // sorted by category and then name (both without case).
    static Records filtered(const Records &items, const QString &search, const QString &category, const QString &status);
    // The same as pointers into `items`.
    static std::vector<const json::object *> filteredRefs(const Records &items, const QString &search, const QString &category,
                                                           const QString &status);
    // The distinct non-empty categories, in plain character order.
    static QStringList categories(const Records &items);
    // Whether a category opens the laboratory fields.
    static bool isLabCategory(const QString &category);
    // "<n> service" with "s" unless n is 1.
    static QString servicesWord(qsizetype count);

    void chooseSite(const QString &siteId);
    void setSearch(const QString &text);
    void setCategoryFilter(const QString &category);
    void setStatusFilter(const QString &status);
    void goToPage(int page);

    QCoro::Task<void> _load();
    QCoro::Task<void> _form(std::optional<json::object> item);
    QCoro::Task<void> toggle(json::object item);
    QCoro::Task<void> remove(json::object item);

    const QString &siteId() const { return m_siteId; }
    int page() const { return m_page; }
    int pageCount() const;
    const Records &items() const { return *m_items; }
    // The listing as last drawn, every page.
    Records shownRows() const;
    CardList *list() const { return m_list; }

private:
    QCoro::Task<void> _loadSites();
    QString _siteName() const;
    Options siteOptions(const QString &firstLabel) const;
    void render();
    // Works out the items' search and sort keys when the items have changed.
    void indexItems();

    // What a search or filter compares of one item, worked out once per reply.
    struct ItemKeys
    {
        QString name;     // lower-cased
        QString category; // lower-cased
        bool active = false;
        bool shared = false; // an organisation template, without a site
    };

    Records m_sites;
    SharedRecords m_items = std::make_shared<const Records>();
    std::vector<ItemKeys> m_keys;  // one per item, in the items' order
    std::vector<int> m_sorted;     // the items' places by category and then name
    quint64 m_keysOf = quint64(-1);
    // The listing as last drawn: the places in m_items that pass, in order (rebuilt with every
    // draw, and m_items is replaced only before a draw).
    std::vector<int> m_filtered;
    QStringList m_categories;  // of the items, worked out when they change
    quint64 m_itemsVersion = 0;
    quint64 m_categoriesOf = quint64(-1);
    QString m_siteId;
    QString m_category = QStringLiteral("all");
    QString m_status = QStringLiteral("all");
    int m_page = 1;
    std::optional<QString> m_error;
    LoadTicket m_loads;

    QComboBox *m_sitePicker = nullptr;
    QPushButton *m_add = nullptr;
    QLabel *m_available = nullptr;
    QVBoxLayout *m_messageHolder = nullptr;
    QLabel *m_noSite = nullptr;
    QWidget *m_catalogue = nullptr;
    TextField *m_search = nullptr;
    QComboBox *m_categoryPicker = nullptr;
    QComboBox *m_statusPicker = nullptr;
    QLabel *m_showing = nullptr;
    CardList *m_list = nullptr;
    QWidget *m_pager = nullptr;
    QLabel *m_pageText = nullptr;
    QPushButton *m_prev = nullptr;
    QPushButton *m_next = nullptr;
};
