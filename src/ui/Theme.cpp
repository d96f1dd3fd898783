/*
 * Maps status tones to theme colours and registers the embedded fonts once. It also points each
 * requested family name at a name the font files actually declare, and assembles the application
 * font, palette and style sheet. apply() loads the fonts before it sets the base font, so the
 * substitutions already exist, then installs the palette and the style sheet. The font helpers
 * only name families, and how those names resolve depends on loadFonts having run.
 */
#include "ui/Theme.h"

#include <QApplication>
#include <QDirIterator>
#include <QFontDatabase>
#include <QPalette>

QColor Theme::toneColor(Tone tone)
{
    switch (tone) {
    case Tone::Good:
        return Color::forest;
    case Tone::Caution:
        return Color::gold;
    case Tone::Alarm:
        return Color::coral;
    case Tone::Neutral:
        // Neutral falls through to the secondary ink, which is also what any unlisted tone gets.
        break;
    }
    return Color::inkSecondary;
}

QColor Theme::toneBackground(Tone tone)
{
    switch (tone) {
    case Tone::Good:
        return Color::forestLight;
    case Tone::Caution:
        return Color::goldLight;
    case Tone::Alarm:
        return Color::coralLight;
    case Tone::Neutral:
        // Neutral falls through to the pale paper background.
        break;
    }
    return Color::paper3;
}

bool Theme::loadFonts()
{
    // -1 means not yet attempted; afterwards 1 or 0 caches the outcome, so repeated calls neither
    // register the files again nor change their answer.
    static int loaded = -1;
    if (loaded >= 0)
        return loaded == 1;
    bool ok = true;
    QStringList declared;
    QDirIterator it(QStringLiteral(":/fonts"));
    while (it.hasNext()) {
        const int id = QFontDatabase::addApplicationFont(it.next());
        // A failed file makes the result false, but the loop keeps registering the remaining
        // files.
        ok = id >= 0 && ok;
        if (id >= 0)
            declared += QFontDatabase::applicationFontFamilies(id);
    }
    // Some static cuts carry the name of the instance they were cut from ("Manrope ExtraLight"
    // for every weight of Manrope): the family the interface asks for is pointed at that name.
    for (const char* wanted : {textFamily, displayFamily, monoFamily}) {
        // A family that some file declares exactly needs no substitution.
        const QString family = QString::fromLatin1(wanted);
        if (declared.contains(family))
            continue;
        // The shortest such name is the one all weights share ("Manrope ExtraLight", not
        // "Manrope ExtraLight Medium", which a cut may declare too).
        QString shared;
        for (const QString& name : std::as_const(declared)) {
            // The trailing space keeps a family that merely begins with the same letters from
            // matching.
            if (name.startsWith(family + QLatin1Char(' ')) && (shared.isEmpty() || name.size() < shared.size()))
                shared = name;
        }
        // A family with neither an exact nor a prefixed declaration makes the whole result false.
        if (shared.isEmpty())
            ok = false;
        else
            QFont::insertSubstitution(family, shared);
    }
    loaded = ok ? 1 : 0;
    return ok;
}

QFont Theme::displayFont(int pointSize, int weight)
{
    QFont font(QString::fromLatin1(displayFamily), pointSize, weight);
    return font;
}

QFont Theme::monoFont(int pointSize, int weight)
{
    QFont font(QString::fromLatin1(monoFamily), pointSize, weight);
    // The hint lets font matching pick a fixed-pitch face when the family itself cannot be found.
    font.setStyleHint(QFont::Monospace);
    return font;
}

// The single multi-argument arg() call fills the placeholders in order, so %5 (secondary ink) and
// %4 (border paper) keep one value across every rule they recur in; a new colour needs a new
// marker and an argument in the matching position.
QString Theme::styleSheet()
{
    using namespace Color;
    // No font on the QWidget rule: it would override every font a widget sets itself (headings,
    // figures); the application font carries the text face.
    return QStringLiteral(R"(
QWidget { color: %1; }
QMainWindow, QStackedWidget, QScrollArea, QScrollArea > QWidget > QWidget { background: %2; }
QFrame#card { background: %3; border: 1px solid %4; border-radius: 10px; }
QLabel#cardTitle { color: %5; font-weight: 600; font-size: 9pt; text-transform: uppercase; }
QLabel[role="display"] { font-family: "Lora"; font-weight: 600; color: %6; }
QLabel[role="mono"] { font-family: "IBM Plex Mono"; }
QLabel[role="secondary"] { color: %5; }
QPushButton { background: %7; color: white; border: none; border-radius: 8px; padding: 7px 16px; font-weight: 600; }
QPushButton:hover { background: %8; }
QPushButton:disabled { background: %4; color: %5; }
QPushButton[flat="true"], QPushButton[kind="secondary"] { background: %3; color: %1; border: 1px solid %4; }
QPushButton[kind="secondary"]:hover { background: %9; }
QPushButton[kind="danger"] { background: %10; }
QLineEdit, QComboBox, QSpinBox, QDateEdit, QTextEdit, QPlainTextEdit {
  background: %3; border: 1px solid %4; border-radius: 6px; padding: 6px 8px; }
QLineEdit:focus, QComboBox:focus, QTextEdit:focus { border: 1px solid %7; }
QComboBox::drop-down, QDateEdit::drop-down { border: none; width: 28px; }
QComboBox::down-arrow, QDateEdit::down-arrow { image: url(:/icons/chevron-down.svg); width: 14px; height: 14px; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle { background: %4; border-radius: 3px; margin: 2px; }
QScrollBar::handle:hover { background: %5; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QTableView { background: %3; border: 1px solid %4; border-radius: 8px; gridline-color: %9; }
QHeaderView::section { background: %9; color: %5; border: none; padding: 6px; font-weight: 600; }
)")
        .arg(ink.name(), paper2.name(), paper.name(), paper4.name(), inkSecondary.name(), inkDark.name(),
             forest.name(), forestHover.name(), paper3.name(), coral.name());
}

void Theme::apply(QApplication& app)
{
    // Loading first puts the family substitutions in place before any font that names them is
    // created.
    loadFonts();
    QFont base(QString::fromLatin1(textFamily), 10);
    app.setFont(base);
    // The palette covers painting the style sheet does not reach, such as the selection highlight
    // and alternate row colours; the style sheet is installed last so its rules apply on top.
    QPalette palette = app.palette();
    palette.setColor(QPalette::Window, Color::paper2);
    palette.setColor(QPalette::Base, Color::paper);
    palette.setColor(QPalette::AlternateBase, Color::paper3);
    palette.setColor(QPalette::Text, Color::ink);
    palette.setColor(QPalette::WindowText, Color::ink);
    palette.setColor(QPalette::Button, Color::paper3);
    palette.setColor(QPalette::ButtonText, Color::inkDark);
    palette.setColor(QPalette::Highlight, Color::forest);
    palette.setColor(QPalette::HighlightedText, Color::paper);
    app.setPalette(palette);
    app.setStyleSheet(styleSheet());
}
