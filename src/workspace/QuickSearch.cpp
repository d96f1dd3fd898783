/*
 * Implements the search palette as an overlay child that covers its parent. Each user edit in the
 * line edit goes to SearchModel::setQuery, and each changed signal rebuilds the status line and
 * the result rows in showModel. An application-wide event filter catches Ctrl/Cmd+K in any widget
 * of the same window, and Escape inside the palette. A filter on the parent keeps the overlay
 * sized to it. close() only hides the widget, so the model and the typed query survive.
 */
#include "workspace/QuickSearch.h"

#include "ui/Format.h"

#include "ui/Theme.h"
#include "workspace/OutlineIcon.h"
#include "workspace/SearchModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Only Ctrl or Meta alone with K counts. Because Shift and Alt stay in the mask, Ctrl+Shift+K is
// rejected. On macOS, Qt maps the Command key to ControlModifier, so Cmd+K matches.
bool isPaletteKey(const QKeyEvent* key)
{
    const auto modifiers = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier);
    return key->key() == Qt::Key_K && (modifiers == Qt::ControlModifier || modifiers == Qt::MetaModifier);
}

QWidget* resultRow(const SearchResult& result, QWidget* parent)
{
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("searchResult"));
    row->setAccessibleName(result.title);
    row->setStyleSheet(QStringLiteral("QFrame#searchResult { border-bottom: 1px solid %1; }")
                           .arg(Theme::Color::paper3.name()));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    // These three types get the green tag; any other type, including an unknown one, gets the grey
    // tag.
    static const QStringList highlighted{QStringLiteral("student"), QStringLiteral("document"),
                                         QStringLiteral("receipt")};
    const bool strong = highlighted.contains(result.type);
    auto* tag = new QLabel(Format::searchTypeLabel(result.type), row);
    tag->setObjectName(QStringLiteral("searchResultType"));
    tag->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 1px 8px; font-size: 8pt;"
                                      " font-weight: 600;")
                           .arg((strong ? Theme::Color::forestLight : Theme::Color::paper3).name(),
                                (strong ? Theme::Color::forest : Theme::Color::inkSecondary).name()));
    layout->addWidget(tag, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(result.title, row);
    title->setObjectName(QStringLiteral("searchResultTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(Theme::Color::inkDark.name()));
    auto* subtitle = new QLabel(result.subtitle, row);
    subtitle->setProperty("role", "secondary");
    texts->addWidget(title);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    return row;
}
} // namespace

QuickSearch::QuickSearch(ApiClient& api, QWidget* overParent) : QWidget(overParent)
{
    setObjectName(QStringLiteral("quickSearch"));
    setAttribute(Qt::WA_StyledBackground, false);
    m_model = new SearchModel(api, this);

    auto* outer = new QVBoxLayout(this);
    // The 90-pixel top margin and the trailing stretch place the fixed-width panel near the top
    // and centred. The rest of the overlay is the clickable dimmed area.
    outer->setContentsMargins(0, 90, 0, 0);
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("quickSearchPanel"));
    m_panel->setFixedWidth(620);
    m_panel->setStyleSheet(QStringLiteral("QFrame#quickSearchPanel { background: %1; border: 1px solid %2; "
                                          "border-radius: 12px; }")
                               .arg(Theme::Color::paper.name(), Theme::Color::paper4.name()));
    outer->addWidget(m_panel, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    auto* panel = new QVBoxLayout(m_panel);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(m_panel);
    icon->setPixmap(OutlineIcon::pixmap(OutlineIcon::search, Theme::Color::inkSecondary, 20, 2.0));
    top->addWidget(icon);
    m_input = new QLineEdit(m_panel);
    m_input->setObjectName(QStringLiteral("quickSearchInput"));
    m_input->setAccessibleName(QStringLiteral("Rechercher"));
#ifdef Q_OS_MACOS
    m_input->setPlaceholderText(QStringLiteral("Rechercher un élève, un document (Cmd + K)..."));
#else
    m_input->setPlaceholderText(QStringLiteral("Rechercher un élève, un document (Ctrl + K)..."));
#endif
    top->addWidget(m_input, 1);
    auto* escape = new QPushButton(QStringLiteral("Échap"), m_panel);
    escape->setObjectName(QStringLiteral("quickSearchClose"));
    escape->setAccessibleName(QStringLiteral("Fermer la recherche"));
    escape->setProperty("kind", "secondary");
    connect(escape, &QPushButton::clicked, this, &QuickSearch::close);
    top->addWidget(escape);
    panel->addLayout(top);
    m_status = new QLabel(m_panel);
    m_status->setObjectName(QStringLiteral("quickSearchStatus"));
    m_status->setWordWrap(true);
    m_status->hide();
    panel->addWidget(m_status);
    m_results = new QWidget(m_panel);
    m_results->setObjectName(QStringLiteral("quickSearchResults"));
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(0);
    panel->addWidget(m_results);

    // textEdited fires only for user edits, so setting the text from code does not start a search.
    connect(m_input, &QLineEdit::textEdited, m_model, &SearchModel::setQuery);
    connect(m_model, &SearchModel::changed, this, &QuickSearch::showModel);
    // The application filter sees every key event before its target widget does, which lets the
    // shortcut work wherever the focus is.
    overParent->installEventFilter(this);
    qApp->installEventFilter(this);
    hide();
}

void QuickSearch::open()
{
    setGeometry(parentWidget()->rect());
    show();
    raise();
    m_input->setFocus();
    m_input->selectAll();
}

void QuickSearch::close()
{
    hide();
}

bool QuickSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        return false;
    }
    // ShortcutOverride is filtered as well as KeyPress, so the palette claims the combination
    // before any shortcut or default binding of the focused widget acts on it.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (isPaletteKey(key)) {
        // Takes the key from every widget of the window (a line edit would delete to the end of line).
        if (event->type() == QEvent::KeyPress)
            open();
        event->accept();
        return true;
    }
    // Escape closes the palette only when the key goes to the palette or one of its children, such
    // as the focused line edit. Escape elsewhere in the window passes on.
    if (isVisible() && key->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress &&
        (widget == this || isAncestorOf(widget))) {
        close();
        return true;
    }
    return false;
}

void QuickSearch::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuickSearch::mousePressEvent(QMouseEvent* event)
{
    // A click on the dimmed area closes the palette.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
}

void QuickSearch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(16, 21, 27, 110));
}

void QuickSearch::showModel()
{
    // Every previous row widget and its layout item are deleted before the new rows are added, so
    // rows never accumulate.
    while (QLayoutItem* item = m_resultsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QString status;
    QString colour = Theme::Color::inkSecondary.name();
    // An error takes precedence over a search in progress, which takes precedence over the model's
    // empty text. An empty status hides the label.
    if (!m_model->error().isEmpty()) {
        status = m_model->error();
        colour = Theme::Color::coral.name();
    } else if (m_model->isSearching()) {
        status = QStringLiteral("Recherche en cours...");
    } else {
        status = m_model->emptyText();
    }
    m_status->setText(status);
    m_status->setStyleSheet(QStringLiteral("color: %1; padding: 6px 4px;").arg(colour));
    m_status->setVisible(!status.isEmpty());
    const bool showResults = m_model->error().isEmpty() && !m_model->isSearching();
    if (showResults)
        for (const SearchResult& result : m_model->results())
            m_resultsLayout->addWidget(resultRow(result, m_results));
    // Rows are listed only when there is neither an error nor a search in progress. The container
    // is hidden when the list is empty, so no blank gap is left.
    m_results->setVisible(showResults && !m_model->results().isEmpty());
}
