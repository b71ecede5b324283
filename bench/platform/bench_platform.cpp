// Platform console benchmark, against the in-process fake backend: the median over the runs of
//   - "Hospitals" with its action bars (the super admin's six buttons on hospitals that hold data),
//     from the reply to the table shown and painted;
//   - a generic tab (independent practices) of as many records, from the reply to the table shown
//     and painted, and one keystroke in its filter;
//   - the marketplace's "Medicines" with each medicine's four painted buttons, from the reply to
//     the table shown and painted, and one keystroke in its filter;
//   - the compliance version editor with 60 sections, from the last of its three replies to the
//     editor shown and painted, and one keystroke in a section's body;
//   - the comparison of two 200-clause wordings, from the reply to its changed clauses shown and
//     painted in the "Compare wordings" dialog.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_platform [runs] [count ...]
// Hospitals: 2,000 whatever the counts; the generic tab and the medicines: 10,000 and 50,000 by
// default.
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/platform/platform_screen.h"
#include "support/list_bench.h"

#include "core/async.h"
#include "screens/platform/platform_more.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <string>
#include <vector>

using namespace listbench;

namespace {

std::string n(int i) { return std::to_string(i); }

json::array hospitals(int count)
{
    json::array out;
    for (int i = 0; i < count; ++i)
        out.push_back(json::object{{"id", "h" + n(i)}, {"name", "Hospital number " + n(i)}, {"status", i % 5 ? "ACTIVE" : "PENDING"},
                                   {"patients", i * 7 % 900}, {"sites", 1 + i % 4}, {"users", 3 + i % 40}, {"isTest", i % 50 == 0},
                                   {"createdAt", "2026-03-02T09:00:00Z"}});
    return out;
}

json::array practices(int count)
{
    json::array out;
    for (int i = 0; i < count; ++i)
        out.push_back(json::object{{"id", "p" + n(i)}, {"name", "Practice number " + n(i)}, {"ownerName", "Dr Owner " + n(i % 997)},
                                   {"district", i % 3 ? "Kampala" : "Wakiso"}, {"status", i % 7 ? "ACTIVE" : "SUSPENDED"},
                                   {"phone", "+256 700 " + n(100000 + i)}, {"createdAt", "2026-03-02T09:00:00Z"}, {"note", nullptr}});
    return out;
}

json::array medicines(int count)
{
    static const char *const classes[] = {"OTC", "PHARMACY_ONLY", "PRESCRIPTION_ONLY", "CONTROLLED"};
    json::array out;
    for (int i = 0; i < count; ++i) {
        json::object m{{"id", "med-" + n(i)}, {"medicineCode", "MED-" + n(100000 + i)}, {"genericName", "Generic medicine " + n(i % 1500)},
                       {"strength", n(5 * (1 + i % 200)) + " mg"}, {"formulation", i % 2 ? "Tablet" : "Capsule"},
                       {"classification", classes[i % 4]}, {"brandName", "Brand " + n(i % 300)}, {"packSize", n(10 * (1 + i % 10))},
                       {"active", i % 9 != 0}, {"recalledAt", nullptr}};
        if (i % 23 == 0)
            m["recalledAt"] = "2026-02-21T12:00:00.000Z";
        out.push_back(std::move(m));
    }
    return out;
}

// The comparison of two wordings of `count` clauses: modified, added, removed and unchanged in
// turn, each with three paragraphs.
json::object comparison(int count)
{
    static const char *const kinds[] = {"MODIFIED", "ADDED", "REMOVED", "UNCHANGED"};
    json::array rows;
    for (int i = 0; i < count; ++i) {
        const std::string kind = kinds[i % 4];
        const std::string text = "Clause " + n(i) + " binds each party to keep patient records accurate and to share them only as the law allows.";
        json::array paragraphs{json::object{{"kind", "SAME"}, {"text", text}}};
        if (kind == "MODIFIED") {
            paragraphs.push_back(json::object{{"kind", "REMOVED"}, {"text", "Fees are invoiced monthly within " + n(i) + " days."}});
            paragraphs.push_back(json::object{{"kind", "ADDED"}, {"text", "Fees are invoiced weekly within " + n(i) + " days."}});
        } else if (kind != "UNCHANGED") {
            paragraphs = json::array{json::object{{"kind", kind}, {"text", text}}, json::object{{"kind", kind}, {"text", "A second paragraph " + n(i)}}};
        }
        rows.push_back(json::object{{"kind", kind}, {"heading", n(i + 1) + ". Clause heading " + n(i)},
                                    {"topics", kind == "UNCHANGED" ? json::array() : json::array{"records", "payment"}}, {"paragraphs", paragraphs}});
    }
    return json::object{{"identical", false},
                        {"summary", json::object{{"modified", count / 4}, {"added", count / 4}, {"removed", count / 4}, {"unchanged", count / 4},
                                                 {"topics", json::array{"records", "payment"}}}},
                        {"rows", rows}};
}

QPushButton *buttonIn(QWidget *in, const QString &text)
{
    for (QPushButton *b : in->findChildren<QPushButton *>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

RecordsTable *recordsOf(PlatformScreen &screen) { return screen.findChild<RecordsTable *>(QStringLiteral("records")); }

// Waits for the screen's table to show `count` rows once `clock` started at the reply, paints it,
// and adds the time to `shown`; then two keystrokes in its filter to `keys`.
void timeTable(PlatformScreen &screen, QElapsedTimer &clock, int count, std::vector<double> &shown, std::vector<double> &keys, Qt::Key first)
{
    until([&] {
        RecordsTable *table = recordsOf(screen);
        return clock.isValid() && table && table->recordsModel()->rowCount() == count;
    });
    screen.repaint();
    shown.push_back(ms(clock));
    auto *filter = screen.findChild<TextField *>(QStringLiteral("filter"));
    filter->lineEdit()->setFocus();
    keys.push_back(keystroke(filter->lineEdit(), first));
    keys.push_back(keystroke(filter->lineEdit(), Qt::Key_A));
}

// A draft of `count` sections, each a heading and two paragraphs.
json::object versionOf(int count)
{
    json::array sections;
    for (int i = 1; i <= count; ++i)
        sections.push_back(json::object{{"heading", n(i) + ". Clause number " + n(i)},
                                        {"paragraphs", json::array{"The parties agree to clause " + n(i) + " as written here, in full.",
                                                                   "It applies from the effective date until it is replaced."}}});
    return json::object{{"id", "bench-v1"}, {"status", "DRAFT"}, {"documentTitle", "Bench terms"}, {"versionLabel", "1"},
                        {"effectiveDate", nullptr}, {"changeClassification", "EDITORIAL"}, {"contentHash", "abc123"},
                        {"sections", std::move(sections)}};
}

// The version editor opened from the compliance section: from the last of its three replies to
// the editor shown with every section and painted; then a keystroke in the last section's body.
void timeVersionEditor(const Args &a)
{
    const int count = 60;
    FakeBackend backend;
    const QString path = QStringLiteral("/api/compliance/versions/bench-v1");
    backend.reply(QStringLiteral("GET"), QStringLiteral("/api/compliance/dashboard"), 200, json::object{{"documents", 1}});
    backend.reply(QStringLiteral("GET"), path, 200, versionOf(count));
    backend.reply(QStringLiteral("GET"), path + QStringLiteral("/governance"), 200,
                  json::object{{"owner", json::object{{"state", "PENDING"}}}, {"clinical", json::object{{"state", "PENDING"}, {"required", false}}}});
    backend.reply(QStringLiteral("GET"), path + QStringLiteral("/reviews"), 200, json::object{{"data", json::array{}}});
    auto api = backend.makeApi();
    std::vector<double> shown, keys;
    for (int r = 0; r < a.runs; ++r) {
        PlatformScreen screen(api.get(), 111, QStringLiteral("PLATFORM_SUPER_ADMIN"));
        screen.resize(1280, 800);
        screen.show();
        until([&] { return !screen.isLoading(); });
        QElapsedTimer clock;
        startOnAnswer(backend, path + QStringLiteral("/reviews"), clock);
        spawn(&screen, screen.more().versionDialog(QStringLiteral("bench-v1")));
        QDialog *dialog = nullptr;
        QList<QPlainTextEdit *> bodies;
        until([&] {
            dialog = dialogTitled(QStringLiteral("Version"));
            if (!dialog || !clock.isValid())
                return false;
            auto *title = dialog->findChild<QLabel *>(QStringLiteral("versionTitle"));
            if (!title || !title->isVisible())
                return false;
            bodies = dialog->findChildren<QPlainTextEdit *>();
            return bodies.size() >= count;
        });
        dialog->repaint();
        shown.push_back(ms(clock));
        QPlainTextEdit *last = bodies.at(count - 1);
        last->setFocus();
        last->moveCursor(QTextCursor::End);
        keys.push_back(keystroke(last, Qt::Key_A));
        keys.push_back(keystroke(last, Qt::Key_B));
        dialog->reject();
        until([&] { return !dialogTitled(QStringLiteral("Version")); });
    }
    report(count, "the version editor's sections, shown after its replies", shown);
    report(count, "a keystroke in a section's body", keys);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Args a = args(argc, argv);
    const bool countsGiven = argc > 2;
    if (!countsGiven)
        a.counts = {10000, 50000};

    // ---- Hospitals with their action bars ---------------------------------------------------------
    {
        const int count = 2000;
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/platform/hospitals"), 200, json::object{{"data", hospitals(count)}});
        auto api = backend.makeApi();
        std::vector<double> shown;
        for (int r = 0; r < a.runs; ++r) {
            QElapsedTimer clock;
            startOnAnswer(backend, QStringLiteral("/api/platform/hospitals"), clock);
            PlatformScreen screen(api.get(), 101, QStringLiteral("PLATFORM_SUPER_ADMIN"));
            screen.resize(1280, 800);
            screen.show();
            until([&] {
                RecordsTable *table = recordsOf(screen);
                return clock.isValid() && table && table->recordsModel()->rowCount() == count;
            });
            screen.repaint();
            shown.push_back(ms(clock));
        }
        report(count, "hospitals with their action bars, shown", shown);
    }

    // ---- A generic tab and its filter -----------------------------------------------------------
    for (const int count : a.counts) {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/platform/practices"), 200, json::object{{"data", practices(count)}});
        auto api = backend.makeApi();
        std::vector<double> shown, keys;
        for (int r = 0; r < a.runs; ++r) {
            QElapsedTimer clock;
            startOnAnswer(backend, QStringLiteral("/api/platform/practices"), clock);
            PlatformScreen screen(api.get(), 105, QStringLiteral("PLATFORM_SUPER_ADMIN"));
            screen.resize(1280, 800);
            screen.show();
            timeTable(screen, clock, count, shown, keys, Qt::Key_W);
        }
        report(count, "independent practices, shown", shown);
        report(count, "a filter keystroke", keys);
    }

    // ---- Medicines with their row actions and the filter -----------------------------------------
    for (const int count : a.counts) {
        FakeBackend backend;
        const QString path = QStringLiteral("/api/network/pharmacy/medicines");
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/marketplace/pilot-readiness"), 200, json::object{{"ready", true}});
        backend.reply(QStringLiteral("GET"), path, 200, json::object{{"data", medicines(count)}});
        auto api = backend.makeApi();
        std::vector<double> shown, keys;
        for (int r = 0; r < a.runs; ++r) {
            PlatformScreen screen(api.get(), 110, QStringLiteral("PLATFORM_SUPER_ADMIN"));
            screen.resize(1280, 800);
            screen.show();
            until([&] { return !screen.isLoading(); });
            QElapsedTimer clock;
            startOnAnswer(backend, path, clock);
            for (Chip *chip : screen.findChildren<Chip *>())
                if (chip->text() == QLatin1String("Medicines"))
                    chip->click();
            timeTable(screen, clock, count, shown, keys, Qt::Key_C);
        }
        report(count, "medicines with their row actions, shown", shown);
        report(count, "a medicines filter keystroke", keys);
    }

    // ---- The compliance version editor ----------------------------------------------------------
    timeVersionEditor(a);

    // ---- The comparison of two 200-clause wordings ------------------------------------------------
    {
        const int clauses = 200;
        const int changed = clauses - clauses / 4; // the unchanged ones are left out at first
        FakeBackend backend;
        const QString path = QStringLiteral("/api/compliance/compare");
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/compliance/dashboard"), 200, json::object{{"documents", 2}});
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/compliance/documents/doc/reviews"), 200, json::object{{"data", json::array()}});
        backend.reply(QStringLiteral("GET"), path, 200, comparison(clauses));
        auto api = backend.makeApi();
        PlatformScreen screen(api.get(), 111, QStringLiteral("PLATFORM_SUPER_ADMIN"));
        screen.resize(1280, 800);
        screen.show();
        until([&] { return !screen.isLoading(); });
        const Records versions{json::object{{"id", "v2"}, {"versionLabel", "2"}, {"status", "DRAFT"}},
                               json::object{{"id", "v1"}, {"versionLabel", "1"}, {"status", "PUBLISHED"}}};
        std::vector<double> shown;
        for (int r = 0; r < a.runs; ++r) {
            spawn(&screen, screen.more().compareDialog(QStringLiteral("doc"), versions));
            QDialog *dialog = nullptr;
            until([&] { return (dialog = dialogTitled(QStringLiteral("Compare wordings"))) != nullptr; });
            QElapsedTimer clock;
            startOnAnswer(backend, path, clock);
            buttonIn(dialog, QStringLiteral("Compare"))->click();
            until([&] { return clock.isValid() && dialog->findChildren<QFrame *>(QStringLiteral("clause")).size() == changed; }, 30000);
            dialog->repaint();
            shown.push_back(ms(clock));
            buttonIn(dialog, QStringLiteral("Close"))->click();
            until([&] { return !dialogTitled(QStringLiteral("Compare wordings")); });
        }
        report(clauses, "a comparison of two 200-clause wordings, shown", shown);
    }
    return 0;
}
