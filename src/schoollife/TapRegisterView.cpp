#include "schoollife/TapRegisterView.h"

#include "ui/ChoicePicker.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {
// A tile whose pupil is marked is drawn on the good tone.
class TileDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect box = option.rect.adjusted(3, 3, -3, -3);
        const bool marked = index.data(TapRegister::MarkedRole).toBool();
        painter->save();
        painter->drawPixmap(box.topLeft() - QPoint(1, 1),
                            boxPixmap(box.size(), marked, option.state & QStyle::State_HasFocus,
                                      painter->device()->devicePixelRatio()));
        // "✅ KONÉ AWA\nMAT-P1A2B3": the mark, then the name and the code on two lines, centred as one
        // block. Drawn straight with the view's font and ink: the style's item drawing lays the text out
        // anew on each paint (and through the style sheet's rules), several times the cost of the rest.
        const QString text = index.data(Qt::DisplayRole).toString();
        const qsizetype space = text.indexOf(QLatin1Char(' '));
        const qsizetype newline = text.indexOf(QLatin1Char('\n'), space + 1);
        const QRect area = box.adjusted(8, 4, -8, -4);
        const QFontMetrics& metrics = option.fontMetrics;
        const int lineHeight = metrics.lineSpacing();
        const int top = area.top() + (area.height() - 2 * lineHeight) / 2;
        int left = area.left();
        if (space > 0) {
            // The mark is a colour emoji: shaping and loading its glyph on every paint costs more than
            // the rest of the tile, so it is drawn once into a pixmap and reused.
            const QPixmap mark = markPixmap(text.left(space), option.font, painter->device()->devicePixelRatio());
            const QSizeF logical = mark.deviceIndependentSize();
            painter->drawPixmap(QPointF(left, top + (lineHeight - logical.height()) / 2), mark);
            left += int(logical.width()) + metrics.horizontalAdvance(QLatin1Char(' '));
        }
        const int width = area.right() - left + 1;
        const QString name = newline > 0 ? text.mid(space + 1, newline - space - 1) : text.mid(space + 1);
        const QString code = newline > 0 ? text.mid(newline + 1) : QString();
        QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(option.palette.color(group, QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(QPoint(left, top + metrics.ascent()), metrics.elidedText(name, Qt::ElideRight, width));
        painter->drawText(QPoint(left, top + lineHeight + metrics.ascent()),
                          metrics.elidedText(code, Qt::ElideRight, width));
        painter->restore();
    }
    // A tile fills its grid cell, as the list layout gives each item its size hint, not the cell.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        const auto* view = qobject_cast<const QListView*>(parent());
        return {view && view->gridSize().isValid() ? view->gridSize().width() : 240, 64};
    }

private:
    // The tile's rounded box, drawn once per size and state: antialiasing the rounded outline of every
    // tile on each paint cost more than its text.
    static QPixmap boxPixmap(const QSize& size, bool marked, bool focused, qreal ratio)
    {
        const QString key = QStringLiteral("%1x%2|%3|%4|%5")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(marked))
                                .arg(int(focused))
                                .arg(ratio);
        static QHash<QString, QPixmap> boxes;
        if (const auto it = boxes.constFind(key); it != boxes.constEnd())
            return *it;
        if (boxes.size() > 32)
            boxes.clear(); // sizes left behind by resizes
        // A pixel of margin all round: the antialiased outline spills half a pixel past the box.
        QPixmap pixmap((size + QSize(2, 2)) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(marked ? Theme::toneColor(Theme::Tone::Good) : QColor(0xd0, 0xd5, 0xdd), focused ? 2 : 1));
        p.setBrush(marked ? Theme::toneBackground(Theme::Tone::Good) : QColor(Qt::white));
        p.drawRoundedRect(QRectF(QPointF(1, 1), QSizeF(size)), 8, 8);
        p.end();
        boxes.insert(key, pixmap);
        return pixmap;
    }

    static QPixmap markPixmap(const QString& mark, const QFont& font, qreal ratio)
    {
        const QString key = mark + QLatin1Char('|') + font.key() + QLatin1Char('|') + QString::number(ratio);
        // Kept for the process: a few marks in a few fonts, drawn the same by every register.
        static QHash<QString, QPixmap> marks;
        if (const auto it = marks.constFind(key); it != marks.constEnd())
            return *it;
        const QFontMetrics metrics(font);
        const QSize logical(qMax(1, metrics.horizontalAdvance(mark)), metrics.lineSpacing());
        QPixmap pixmap(logical * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setFont(font);
        p.drawText(QRect(QPoint(0, 0), logical), Qt::AlignLeft | Qt::AlignVCenter, mark);
        p.end();
        marks.insert(key, pixmap);
        return pixmap;
    }
};

QLabel* labelFor(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text.chopped(2));
    return label;
}
} // namespace

TapRegisterView::TapRegisterView(TapRegister* model, QWidget* parent)
    : Page(model->kind() == TapRegister::Kind::Canteen ? QStringLiteral("🍽️ Cantine & Restauration Scolaire")
                                                        : QStringLiteral("🚌 Transport Scolaire & Ramassage"),
           model->kind() == TapRegister::Kind::Canteen
               ? QStringLiteral("Pointage en temps réel des élèves au réfectoire et suivi des repas hors-ligne.")
               : QStringLiteral("Pointage de la montée et descente des élèves dans les cars scolaires en mode "
                                "déconnecté."),
           parent),
      m_model(model)
{
    m_model->setParent(this);
    m_model->load();
    const bool canteen = m_model->kind() == TapRegister::Kind::Canteen;

    m_counter = new QLabel(m_model->counterText(), this);
    m_counter->setObjectName(QStringLiteral("counterLabel"));
    header()->addAction(m_counter);
    connect(m_model, &TapRegister::counterChanged, this, [this] { m_counter->setText(m_model->counterText()); });

    auto* settings = new QHBoxLayout;
    settings->setSpacing(12);
    auto* date = new QDateEdit(QDate::fromString(m_model->date(), Qt::ISODate), this);
    date->setObjectName(QStringLiteral("dateEdit"));
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // Beside stretching fields the edit shrank to its bare hint and cut the year under the theme's padding.
    date->setMinimumWidth(date->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 56);
    connect(date, &QDateEdit::dateChanged, this,
            [this](const QDate& day) { m_model->setDate(day.toString(Qt::ISODate)); });
    if (canteen) {
        auto* classes = new ChoicePicker(this);
        classes->setObjectName(QStringLiteral("classChoice"));
        classes->setChoices(m_model->classes());
        classes->setCurrentValue(m_model->classId());
        connect(classes, &ChoicePicker::valueChanged, this, [this](const QString& id) { m_model->setClassId(id); });
        auto* menu = new QLineEdit(m_model->menu(), this);
        menu->setObjectName(QStringLiteral("menuEdit"));
        connect(menu, &QLineEdit::textChanged, this, [this](const QString& text) { m_model->setMenu(text); });
        settings->addWidget(labelFor(QStringLiteral("Classe :"), classes, this));
        settings->addWidget(classes, 1);
        settings->addWidget(labelFor(QStringLiteral("Date du repas :"), date, this));
        settings->addWidget(date);
        settings->addWidget(labelFor(QStringLiteral("Menu servi :"), menu, this));
        settings->addWidget(menu, 2);
    } else {
        auto* line = new ChoicePicker(this);
        line->setObjectName(QStringLiteral("lineChoice"));
        line->setChoices(TapRegister::busLines());
        connect(line, &ChoicePicker::valueChanged, this, [this](const QString& value) { m_model->setLine(value); });
        auto* stop = new QLineEdit(m_model->stop(), this);
        stop->setObjectName(QStringLiteral("stopEdit"));
        connect(stop, &QLineEdit::textChanged, this, [this](const QString& text) { m_model->setStop(text); });
        auto* trip = new ChoicePicker(this);
        trip->setObjectName(QStringLiteral("tripChoice"));
        trip->setChoices(TapRegister::trips());
        connect(trip, &ChoicePicker::valueChanged, this, [this](const QString& value) { m_model->setTrip(value); });
        settings->addWidget(labelFor(QStringLiteral("Ligne de bus :"), line, this));
        settings->addWidget(line, 2);
        settings->addWidget(labelFor(QStringLiteral("Arrêt de bus :"), stop, this));
        settings->addWidget(stop, 1);
        // The trip and the date on a second line: four fields in one row overflow the 1024-pixel window.
        auto* second = new QHBoxLayout;
        second->setSpacing(12);
        second->addWidget(labelFor(QStringLiteral("Trajet :"), trip, this));
        second->addWidget(trip, 1);
        second->addWidget(labelFor(QStringLiteral("Date :"), date, this));
        second->addWidget(date);
        second->addStretch(1);
        body()->addLayout(settings);
        body()->addLayout(second);
    }
    if (canteen)
        body()->addLayout(settings);

    if (canteen) {
        body()->addWidget(new QLabel(QStringLiteral("Cliquez sur un élève pour pointer son repas :"), this));
    } else {
        auto* search = new QLineEdit(this);
        search->setObjectName(QStringLiteral("search"));
        search->setPlaceholderText(QStringLiteral("Rechercher un élève pour pointer..."));
        search->setAccessibleName(QStringLiteral("Rechercher un élève"));
        search->setClearButtonEnabled(true);
        connect(search, &QLineEdit::textChanged, this, [this](const QString& text) { m_model->setSearch(text); });
        body()->addWidget(search);
    }

    m_tiles = new QListView(this);
    m_tiles->setObjectName(QStringLiteral("tiles"));
    m_tiles->setAccessibleName(canteen ? QStringLiteral("Élèves de la classe") : QStringLiteral("Élèves"));
    // The list layout wrapped into rows of equal cells: the icon layout places every one of 20 000
    // tiles on its own on each resize, which costs more than reading them.
    m_tiles->setViewMode(QListView::ListMode);
    m_tiles->setFlow(QListView::LeftToRight);
    m_tiles->setWrapping(true);
    m_tiles->setResizeMode(QListView::Adjust);
    m_tiles->setMovement(QListView::Static);
    m_tiles->setUniformItemSizes(true);
    m_tiles->setSelectionMode(QAbstractItemView::NoSelection);
    m_tiles->setItemDelegate(new TileDelegate(m_tiles));
    m_tiles->setModel(m_model);
    m_tiles->installEventFilter(this);
    body()->addWidget(m_tiles, 1);
    connect(m_tiles, &QListView::clicked, this, [this](const QModelIndex& index) { tapRow(index.row()); });
    fitTiles(m_tiles->width());
}

void TapRegisterView::tapRow(int row)
{
    const auto outcome = m_model->tap(row);
    if (!outcome)
        return;
    if (outcome->saved)
        messages()->showMessage(outcome->message, Theme::Tone::Good, 2000);
    else
        reportFailure(outcome->message);
}

bool TapRegisterView::eventFilter(QObject* watched, QEvent* event)
{
    // The list is sized by the page's layout after the page itself (on first show in particular):
    // the cells follow the list's own width.
    if (watched == m_tiles && event->type() == QEvent::Resize)
        fitTiles(static_cast<QResizeEvent*>(event)->size().width());
    if (watched == m_tiles && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
            m_tiles->currentIndex().isValid()) {
            tapRow(m_tiles->currentIndex().row());
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}

void TapRegisterView::fitTiles(int listWidth)
{
    // Three tiles to a line, whatever the width, the scroll bar's room kept whether it shows or not.
    const int width = listWidth - 2 * m_tiles->frameWidth() - m_tiles->verticalScrollBar()->sizeHint().width();
    m_tiles->setGridSize(QSize(qMax(120, width / 3 - 1), 70));
}
