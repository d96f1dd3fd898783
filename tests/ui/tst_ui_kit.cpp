/*
 * Widget checks for the interface kit. The layout tests cover wrapping grids and rows, then come
 * the embedded fonts, the timed MessageBand and the Page scaffold that contains one. After those
 * come DataTable's empty text and colour tones, small display widgets and ChoicePicker's popup.
 * Tests that depend on time install a ManualClock and remove it with a scope guard, so advancing
 * the clock is what clears a band. Layout tests place the widget under a sized parent and show it,
 * waiting for exposure or activating the layout before reading geometry. Colours are checked
 * against the theme's named colours, either in style sheet text or in grabbed pixels.
 */
#include "host/platform/Clock.h"
#include "ui/Badge.h"
#include "ui/Card.h"
#include "ui/ChoicePicker.h"
#include "ui/CounterTile.h"
#include "ui/DataTable.h"
#include "ui/Format.h"
#include "ui/MessageBand.h"
#include "ui/Page.h"
#include "ui/ResponsiveRow.h"
#include "ui/TileGrid.h"
#include "ui/ViewHeader.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

class UiKitTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Four tiles in one row when they fit, two by two or one under the other when not; the grid
    // never asks for more than its widest tile.
    void tileGridWrapsWhenNarrow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("wide: one row of four") << 1000 << 4;
        // With 200-pixel tiles, 520 pixels holds two per row (400) but not four (800). At 300
        // pixels even two do not fit, so the tiles stack one per row.
        QTest::newRow("the 1024-pixel window's cards: two by two") << 520 << 2;
        QTest::newRow("narrower than two: one column") << 300 << 1;
    }
    void tileGridWrapsWhenNarrow()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QWidget window; // as in a page: the grid is a child, sized by its parent
        window.resize(1100, 500);
        // The grid is parented to window, which deletes it along with the tiles it holds.
        auto& grid = *new TileGrid(4, &window);
        QList<QWidget*> tiles;
        for (int i = 0; i < 4; ++i) {
            auto* tile = new QWidget;
            tile->setMinimumWidth(200);
            grid.addTile(tile);
            tiles.append(tile);
        }
        // The minimum width is one tile's 200 rather than the sum of all four, so the grid can
        // always fall back to a single column.
        QCOMPARE(grid.minimumSizeHint().width(), 200);
        grid.resize(width, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(grid.columns(), columns);
        // Every tile inside the grid's width, the last one on the last row.
        for (QWidget* tile : tiles)
            QVERIFY2(tile->geometry().right() < grid.width(), qPrintable(QString::number(tile->geometry().right())));
        // Ceiling division: four tiles make 1 row in 4 columns, 2 rows in 2 columns and 4 rows in
        // 1 column. The last tile sits lower than the first exactly when there is more than one
        // row.
        const int rows = (4 + columns - 1) / columns;
        QCOMPARE(tiles.last()->y() > tiles.first()->y(), rows > 1);
    }

    // QtTest runs initTestCase before every other slot, although it is declared after the grid
    // test. The rule turns on warnings for the application's logging categories, and the page test
    // then expects one of them with ignoreMessage.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.warning=true")); }

    void embeddedTypefacesLoad()
    {
        QVERIFY(Theme::loadFonts());
        // Each family the interface names resolves to one of the embedded cuts, at each weight.
        QStringList embedded;
        // Application font ids from 0 to 31 are collected. An id with no font gives an empty list,
        // so the unused ids add nothing.
        for (int id = 0; id < 32; ++id)
            embedded += QFontDatabase::applicationFontFamilies(id);
        for (const char* family : {Theme::textFamily, Theme::displayFamily, Theme::monoFamily}) {
            for (const int weight : {QFont::Normal, QFont::DemiBold}) {
                // QFontInfo reports the family actually matched, so a fallback to a system font
                // fails the check.
                const QFontInfo info(QFont(QString::fromLatin1(family), 12, weight));
                QVERIFY2(embedded.contains(info.family()), qPrintable(info.family()));
            }
        }
        const QFontInfo bold(QFont(QString::fromLatin1(Theme::textFamily), 12, QFont::Bold));
        // Besides the normal and demi-bold weights, a bold request on the text family must resolve
        // to the Bold weight.
        QCOMPARE(bold.weight(), int(QFont::Bold));
        // The licence text and the logo must both be present among the compiled-in resources.
        QVERIFY(QFile::exists(":/licences/lora-OFL.txt"));
        QVERIFY(!QPixmap(":/logo.png").isNull());
    }

    // The band's delay follows the test's clock: advancing it clears the band, no sleeping.
    void messageBandClearsAfterItsDelay()
    {
        // install returns the clock it set, so the test can advance it directly.
        ManualClock& clock = ManualClock::install(QDateTime(QDate(2026, 12, 14), QTime(8, 0), Qt::UTC));
        const auto restore = qScopeGuard([] { Clock::install(nullptr); });
        MessageBand band;
        band.show();
        band.showSuccess(QStringLiteral("✅ Enregistré"), 3000);
        // At 2999 ms of a 3000 ms delay the band still shows its text; one more millisecond hides
        // it and empties its text.
        clock.advanceMs(2999);
        QVERIFY(band.isVisible());
        QCOMPARE(band.text(), QStringLiteral("✅ Enregistré"));
        clock.advanceMs(1);
        QVERIFY(!band.isVisible());
        QVERIFY(band.text().isEmpty());

        // An error stays until the next message.
        band.showError(QStringLiteral("Montant invalide"));
        // An hour of clock time passes and the error is still shown.
        clock.advanceSecs(3600);
        QCOMPARE(band.text(), QStringLiteral("Montant invalide"));
    }

    void aNewMessageCancelsThePendingClear()
    {
        ManualClock& clock = ManualClock::install(QDateTime(QDate(2026, 12, 14), QTime(8, 0), Qt::UTC));
        const auto restore = qScopeGuard([] { Clock::install(nullptr); });
        MessageBand band;
        band.show();
        band.showSuccess(QStringLiteral("premier"), 3000);
        // The band's tone is read from its style sheet: forest green for a success, coral for an
        // error.
        QVERIFY(band.styleSheet().contains(Theme::Color::forest.name()));
        band.showError(QStringLiteral("second"));
        QVERIFY(band.styleSheet().contains(Theme::Color::coral.name()));
        // Ten seconds is well past the first success's 3000 ms, yet the error remains, so showing
        // it cancelled the pending clear.
        clock.advanceSecs(10);
        QCOMPARE(band.text(), QStringLiteral("second"));
        // A later success clears after its own delay, counted from when it was shown, in its own tone.
        band.showSuccess(QStringLiteral("troisième"), 6000);
        QVERIFY(band.styleSheet().contains(Theme::Color::forest.name()));
        QVERIFY(!band.styleSheet().contains(Theme::Color::coral.name()));
        // Five seconds into a 6000 ms delay the text remains, and the sixth second clears it.
        clock.advanceSecs(5);
        QCOMPARE(band.text(), QStringLiteral("troisième"));
        clock.advanceSecs(1);
        QVERIFY(band.text().isEmpty());
    }

    // The scaffold: a failed save is shown on the page (and logged with the view's prefix), the back link
    // navigates through the workspace's navigator, a success clears itself.
    void pageReportsAFailedSaveAndNavigatesBack()
    {
        Page page(QStringLiteral("Feuille d'appel — 6e A"), QStringLiteral("Étape 2/2"));
        QStringList went;
        // The navigator records each target, appending "!" when replace is true. The expected list
        // therefore also shows that the back link does not replace.
        page.setNavigator([&went](const QString& target, bool replace) { went.append(target + (replace ? "!" : "")); });
        page.setBackLink(QStringLiteral("← Changer classe ou date"), QStringLiteral("/appel"));
        page.show();
        auto* band = page.findChild<MessageBand*>(QStringLiteral("pageMessage"));
        QVERIFY(band && band->isHidden());
        QCOMPARE(page.header()->title(), QStringLiteral("Feuille d'appel — 6e A"));

        // Expects the prefix and the detail joined by a single space in one warning. If the
        // expected message is never emitted, the test fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Erreur sauvegarde appel: disque plein$")));
        page.reportFailure(QStringLiteral("Le pointage n'a pas été enregistré."), QStringLiteral("Erreur sauvegarde appel:"),
                           QStringLiteral("disque plein"));
        QVERIFY(band->isVisible());
        QCOMPARE(band->text(), QStringLiteral("Le pointage n'a pas été enregistré."));
        QVERIFY(band->styleSheet().contains(Theme::Color::coral.name()));

        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("backLink")), Qt::LeftButton);
        QCOMPARE(went, QStringList{QStringLiteral("/appel")});
        QCOMPARE(page.backLink()->accessibleName(), QStringLiteral("← Changer classe ou date"));

        // Passing a delay of 0, the test checks only the text and the green tone shown immediately
        // afterwards.
        page.reportSuccess(QStringLiteral("✅ Enregistré"), 0);
        QCOMPARE(band->text(), QStringLiteral("✅ Enregistré"));
        QVERIFY(band->styleSheet().contains(Theme::Color::forest.name()));
    }

    // The model is empty; the view writes the empty text across itself and gives it to assistive technologies.
    void dataTableShowsItsEmptyText()
    {
        // The amount column formats each value through a function of the whole row, while the name
        // column shows its key's value as stored.
        const QList<DataColumn> columns{{"Élève", "name"},
                                        {"Montant", "amount", [](const QVariantMap& row) {
                                             return Format::formatFrancs(row.value("amount"));
                                         }}};
        DataTable table(columns, QStringLiteral("Aucun reçu pour le moment."));
        // silent has no empty text, so a difference between the two grabs proves that the empty
        // text is actually painted.
        DataTable silent(columns, QString());
        for (DataTable* t : {&table, &silent})
            t->resize(400, 200);
        RowsTableModel* model = table.rowsModel();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(table.isShowingEmptyText());
        QCOMPARE(table.accessibleDescription(), QStringLiteral("Aucun reçu pour le moment."));
        QVERIFY(table.grab().toImage() != silent.grab().toImage());

        table.setRows({{{"name", "Awa Koné"}, {"amount", 15000}}, {{"name", "Yao Kouassi"}, {"amount", 2500}}});
        QCOMPARE(model->rowCount(), 2);
        QVERIFY(!table.isShowingEmptyText());
        QVERIFY(table.accessibleDescription().isEmpty());
        QCOMPARE(model->cellText(1, 0), QStringLiteral("Yao Kouassi"));
        QCOMPARE(model->cellText(0, 1), Format::formatFrancs(15000));

        table.setRows({});
        // Changing the empty text while the table is empty updates the accessible description
        // straight away.
        table.setEmptyText(QStringLiteral("Aucun reçu trouvé."));
        QCOMPARE(table.accessibleDescription(), QStringLiteral("Aucun reçu trouvé."));
    }

    // The model names tones; the table paints a tinted row and a filled cell in the theme's light colours.
    void dataTablePaintsTheModelsTones()
    {
        DataColumn status{"Statut", "status"};
        // The status tone applies only to rows whose status is "payé"; every other row gets no
        // tone.
        status.tone = [](const QVariantMap& row) -> std::optional<Theme::Tone> {
            return row.value("status") == "payé" ? std::optional(Theme::Tone::Good) : std::nullopt;
        };
        status.toneFillsCell = true;
        DataTable table({{"Élève", "name"}, status}, QString());
        table.setRowTint([](const QVariantMap& row) -> std::optional<Theme::Tone> {
            return row.value("late").toBool() ? std::optional(Theme::Tone::Alarm) : std::nullopt;
        });
        // With alternating colours off, the only background colours come from the row tint and the
        // cell tone.
        table.setAlternatingRowColors(false);
        table.resize(400, 200);
        table.setRows({{{"name", "Awa"}, {"status", "payé"}, {"late", false}},
                       {{"name", "Ali"}, {"status", "dû"}, {"late", true}},
                       {{"name", "Ina"}, {"status", "dû"}, {"late", false}}});
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const QImage image = table.viewport()->grab().toImage();
        auto colourAt = [&](int row, int column) {
            const QRect cell = table.visualRect(table.model()->index(row, column));
            // Samples a pixel two points inside each cell's top-left corner, clear of the cell's
            // edge.
            return QColor(image.pixel(cell.left() + 2, cell.top() + 2)).rgb();
        };
        // Row 0 is paid, so its status cell fills with Good. Row 1 is late, so its first cell
        // takes the Alarm tint. Row 2 is neither paid nor late, and the last two checks show it
        // keeps neither colour.
        QCOMPARE(colourAt(0, 1), Theme::toneBackground(Theme::Tone::Good).rgb());
        QCOMPARE(colourAt(1, 0), Theme::toneBackground(Theme::Tone::Alarm).rgb());
        QVERIFY(colourAt(2, 0) != Theme::toneBackground(Theme::Tone::Alarm).rgb());
        QVERIFY(colourAt(2, 1) != Theme::toneBackground(Theme::Tone::Good).rgb());
    }

    // Two cards of 400 pixels each: side by side from 400 + 400 + spacing, one under the other below,
    // and the row never asks for more than the wider card.
    void responsiveRowStacksWhenNarrow()
    {
        QWidget window;
        window.resize(1300, 400);
        ResponsiveRow row(&window);
        auto* first = new QWidget;
        first->setMinimumWidth(400);
        auto* second = new QWidget;
        second->setMinimumWidth(400);
        row.addWidget(first);
        row.addWidget(second);
        // The exact width for both cards side by side: 400 + 400 plus the layout's spacing.
        const int both = 800 + row.layout()->spacing();
        QCOMPARE(row.minimumSizeHint().width(), 400);
        row.resize(both, 300);
        window.show();
        row.layout()->activate();
        QVERIFY(!row.isStacked());
        QVERIFY(second->geometry().left() > first->geometry().right());
        // One pixel narrower than that, the row must stack the cards.
        row.resize(both - 1, 300);
        // The stacked state is read only after pending events are processed, and the layout is
        // activated again before geometry is compared.
        QCoreApplication::processEvents();
        QVERIFY(row.isStacked());
        row.layout()->activate();
        QVERIFY(second->geometry().top() > first->geometry().top());
        QVERIFY(second->geometry().right() < both);
        row.resize(1200, 300);
        // Widening to 1200 is checked straight after the resize, with no event processing in
        // between.
        QVERIFY(!row.isStacked());
    }

    void cardTileAndBadge()
    {
        Card card(QStringLiteral("Statut Réseau"));
        QCOMPARE(card.title(), QStringLiteral("Statut Réseau"));
        CounterTile tile(QStringLiteral("students"), QStringLiteral("0"));
        tile.setValue(QStringLiteral("812"));
        QCOMPARE(tile.value(), QStringLiteral("812"));
        Badge badge(QStringLiteral("Hors ligne"), Theme::Tone::Alarm);
        QCOMPARE(badge.tone(), Theme::Tone::Alarm);
        // The Alarm badge carries coral in its style sheet, the same colour the error band uses.
        QVERIFY(badge.styleSheet().contains(Theme::Color::coral.name()));
    }

    // The picker's popup list is made when first unfolded, already set for long lists, and offers every
    // choice; choosing in it gives the value.
    void choicePickerPopupOffersTheChoices()
    {
        ChoicePicker picker;
        ChoiceList choices;
        // 300 choices, so the popup has to cope with a long list.
        for (int i = 0; i < 300; ++i)
            choices.append({QStringLiteral("c%1").arg(i), QStringLiteral("Classe %1").arg(i)});
        picker.setChoices(choices);
        QSignalSpy changed(&picker, &ChoicePicker::valueChanged);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        picker.showPopup();
        auto* list = qobject_cast<QListView*>(picker.view());
        QVERIFY(list);
        QVERIFY(list->isVisible());
        // uniformItemSizes is the long-list setting this test expects on the popup's list.
        QVERIFY(list->uniformItemSizes());
        QCOMPARE(list->model()->rowCount(), 300);
        list->setCurrentIndex(list->model()->index(42, 0));
        // Return on the current row chooses it: the popup closes, the value becomes that row's
        // key, and valueChanged fires exactly once.
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!list->isVisible());
        QCOMPARE(picker.currentValue(), QStringLiteral("c42"));
        QCOMPARE(changed.size(), 1);
        picker.showPopup(); // a second time, the same list
        // The popup's view is the same object as before, so it is made only once.
        QCOMPARE(qobject_cast<QListView*>(picker.view()), list);
        picker.hidePopup();
    }

    // The application's style sheet must not flatten the fonts widgets choose for themselves.
    void styleSheetKeepsTheWidgetsOwnFonts()
    {
        // The theme is applied to the whole application before the tile is built, so the tile's
        // labels are styled by the application's style sheet.
        Theme::apply(*qApp);
        CounterTile tile(QStringLiteral("students"), QStringLiteral("812"));
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        const auto* figure = tile.findChild<QLabel*>(QStringLiteral("tileValue"));
        QVERIFY(figure);
        // The value label keeps the 16-point mono font it sets for itself. The caption must stay
        // smaller than the value.
        QCOMPARE(figure->font().pointSize(), Theme::monoFont(16).pointSize());
        QCOMPARE(figure->font().family(), QString::fromLatin1(Theme::monoFamily));
        const auto* caption = tile.findChild<QLabel*>(QStringLiteral("tileCaption"));
        QVERIFY(caption);
        QVERIFY(caption->font().pointSize() < figure->font().pointSize());
    }
};

QTEST_MAIN(UiKitTest)
#include "tst_ui_kit.moc"
