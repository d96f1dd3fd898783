/*
 * Serves choice lists to item views. fold lower-cases text and strips its accents. ChoiceListModel
 * shows an optional placeholder at row 0 ahead of the choices, and gives each row's value and
 * folded search key through custom roles, building the keys only when first asked.
 * ChoiceFilterModel folds the typed text, splits it into words, and keeps only the rows whose key
 * contains every word.
 */
#include "ui/ChoiceModel.h"

QString ChoiceSearch::fold(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Pure ASCII text has no accents to remove, so it skips normalisation and is only lower-cased.
    bool plain = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain)
        return text.toLower();
    // Decomposition (NFD) splits "é" into "e" plus a combining accent, and the category check
    // below drops the accent.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        out.append(c.toLower());
    }
    return out;
}

ChoiceListModel::ChoiceListModel(QObject* parent) : QAbstractListModel(parent) {}

void ChoiceListModel::setPlaceholder(std::optional<QString> placeholder)
{
    beginResetModel();
    m_placeholder = std::move(placeholder);
    endResetModel();
}

void ChoiceListModel::setChoices(ChoiceList choices)
{
    beginResetModel();
    m_choices = std::move(choices);
    m_keys.clear();
    endResetModel();
}

int ChoiceListModel::rowOf(const QString& value) const
{
    // The empty value maps to the placeholder row when there is one, and never to a choice.
    if (value.isEmpty())
        return m_placeholder ? 0 : -1;
    const int offset = m_placeholder ? 1 : 0;
    for (int i = 0; i < m_choices.size(); ++i) {
        if (m_choices.at(i).value == value)
            return i + offset;
    }
    return -1;
}

QString ChoiceListModel::valueAt(int row) const
{
    // With a placeholder, row 0 gives at = -1, so valueAt returns the empty value for it and for
    // any row out of range.
    const int at = row - (m_placeholder ? 1 : 0);
    if (at < 0 || at >= m_choices.size())
        return {};
    return m_choices.at(at).value;
}

int ChoiceListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_choices.size()) + (m_placeholder ? 1 : 0);
}

const QString& ChoiceListModel::searchKey(int choiceRow) const
{
    // setChoices empties the cache, so the size mismatch makes the next lookup rebuild every key
    // for the new list.
    if (m_keys.size() != m_choices.size()) {
        m_keys.clear();
        m_keys.reserve(m_choices.size());
        for (const Choice& choice : m_choices)
            m_keys.append(ChoiceSearch::fold(choice.text()));
    }
    return m_keys.at(choiceRow);
}

QVariant ChoiceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= rowCount())
        return {};
    // Shifts past the placeholder, so a negative row can only be the placeholder itself.
    const int row = index.row() - (m_placeholder ? 1 : 0);
    if (row < 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::AccessibleTextRole:
            return *m_placeholder;
        case ValueRole:
            return QString();
        case SearchKeyRole:
            return QString();
        default:
            return {};
        }
    }
    const Choice& choice = m_choices.at(row);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return choice.text();
    case ValueRole:
        return choice.value;
    case SearchKeyRole:
        return searchKey(row);
    default:
        return {};
    }
}

ChoiceFilterModel::ChoiceFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void ChoiceFilterModel::setSearchText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Folds before splitting, so "6e A" becomes the words ["6e","a"], and repeated spaces leave no
    // empty words.
    m_words = ChoiceSearch::fold(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    invalidateFilter();
}

bool ChoiceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // With no words, every row is kept, the placeholder included.
    if (m_words.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const QString value = index.data(ChoiceListModel::ValueRole).toString();
    // Rows with the empty value, including the placeholder, are dropped while a filter is set.
    if (value.isEmpty())
        return false;
    const QString key = index.data(ChoiceListModel::SearchKeyRole).toString();
    for (const QString& word : m_words) {
        if (!key.contains(word))
            return false;
    }
    return true;
}
