// A search field with offers from the backend under it:
//
//     SearchBox::Options options;
//     options.hint = QStringLiteral("Name or phone number…");
//     options.minChars = 2;
//     options.title = [](const json::object &r) { return pname(r); };
//     options.subtitle = [](const json::object &r) { return jtext(jf(r, "phone")); };
//     auto *box = new SearchBox([this](QString text) { return findPatients(std::move(text)); }, options);
//     box->setOnChosen([this](const json::object &patient) { open(patient); });
//
// Typing waits for a pause (the debounce) before it searches; only the reply to the newest search
// is shown, so a slow answer to "ak" never replaces the answer to "akello". Down and Up move through
// the offers, Enter takes the highlighted one, Escape closes them (and only them). The offers open
// in a window of their own that never takes the keyboard, or with `inlineOffers` in the form under
// the field; either way typing goes on in the field.
#pragma once

#include "core/common.h"

#include <QColor>
#include <QCoroTask>
#include <QPair>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QTimer;
class RecordsModel;

class SearchBox : public QWidget
{
    Q_OBJECT
public:
    // The backend search for a text; failures are shown under the field.
    using Search = std::function<QCoro::Task<Records>(QString text)>;

    struct Options
    {
        QString hint;
        int minChars = 1;      // shorter texts search nothing and close the offers
        int debounceMs = 250;  // the pause in typing before a search starts
        int maxShown = 8;      // offers shown at once; more scroll
        std::function<QString(const json::object &)> title;
        std::function<QString(const json::object &)> subtitle; // grey, under the title
        // A badge at the offer's right end ("12 in stock"), in the colours (background, text) that
        // `badgeColors` gives; an empty text draws none.
        std::function<QString(const json::object &)> badge;
        std::function<QPair<QColor, QColor>(const json::object &)> badgeColors;
        QString busyText;      // shown while a search runs (none: the old offers stay)
        QString emptyText;     // shown when a search found nothing (none: the offers close)
        // In the layout under the field rather than in a window of their own: a list that is part
        // of a form, which stays while the focus moves on and goes only on Escape, a pick or a
        // text too short to search.
        bool inlineOffers = false;
        // false: a failed search keeps the offers as they were and says nothing.
        bool showFailures = true;
    };

    SearchBox(Search search, Options options, QWidget *parent = nullptr);
    ~SearchBox() override;

    // Called with a copy of the chosen offer (a click, or Enter on the highlighted one).
    void setOnChosen(std::function<void(const json::object &)> onChosen);
    // Called with the text on Enter when no offer is highlighted.
    void setOnSubmit(std::function<void(const QString &)> onSubmit);

    QString text() const;
    // Sets the text without searching (e.g. the chosen offer's name); closes the offers.
    void setText(const QString &text);

    QLineEdit *lineEdit() const { return m_field; }
    QWidget *popup() const;
    QListView *offersView() const { return m_list; }
    RecordsModel *offersModel() const { return m_model; }
    QLabel *statusLabel() const { return m_status; }
    bool offersShown() const;
    int highlighted() const; // the highlighted offer's row, -1 for none
    void closeOffers();
    // Hands the focus to the form's next field after this box (in the focus chain, shown and
    // enabled): what a pick does, so the keyboard goes on with the form.
    void focusNextField();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onEdited(const QString &text);
    void startSearch();
    QCoro::Task<void> runSearch(quint64 ticket, QString text);
    void showOffers(Records offers);
    void showStatus(const QString &text);
    void placePopup();
    void stepHighlight(int steps);
    void choose(int row);

    Search m_search;
    Options m_options;
    QLineEdit *m_field;
    QFrame *m_popup;
    QListView *m_list;
    QLabel *m_status;
    RecordsModel *m_model;
    QTimer *m_debounce;
    QWidget *m_watchedWindow = nullptr;
    // Raised by every edit: a reply whose ticket is older is dropped.
    quint64 m_ticket = 0;
    std::function<void(const json::object &)> m_onChosen;
    std::function<void(const QString &)> m_onSubmit;
};
