/*
 * Keeps a list's searchable fields as one folded string with a start offset per item, and maps
 * each match back to the item whose slice holds it. Items are added in order, finish() folds the
 * text, and only then does find() give case-blind results.
 */
#include "ui/FoldedSearch.h"

#include <QStringMatcher>

#include <algorithm>

void FoldedSearch::clear()
{
    m_text.clear();
    m_starts.clear();
}

void FoldedSearch::reserve(qsizetype items, qsizetype charsPerItem)
{
    m_starts.reserve(items);
    m_text.reserve(items * charsPerItem);
}

void FoldedSearch::startItem()
{
    m_starts.append(m_text.size());
}

void FoldedSearch::add(const QString& field)
{
    startItem();
    m_text += field;
    m_text += QChar(0);
}

void FoldedSearch::add(const QString& first, const QString& second)
{
    startItem();
    m_text += first;
    m_text += QChar(0);
    m_text += second;
    m_text += QChar(0);
}

void FoldedSearch::finish()
{
    // Folded in one pass; folding keeps each letter's length but for a few rare ones, in which case
    // each item is folded alone and the starts are taken again.
    QString folded = m_text.toCaseFolded();
    // Equal lengths mean no letter changed length, so the starts taken while adding still point at
    // each item.
    if (folded.size() == m_text.size()) {
        m_text = std::move(folded);
        return;
    }
    QString rebuilt;
    QList<qsizetype> starts;
    starts.reserve(m_starts.size());
    for (qsizetype i = 0; i < m_starts.size(); ++i) {
        const qsizetype end = i + 1 < m_starts.size() ? m_starts.at(i + 1) : m_text.size();
        starts.append(rebuilt.size());
        // Each item's slice, NUL ends included, is folded alone, and its new start is the rebuilt
        // length before it.
        rebuilt += QStringView(m_text).sliced(m_starts.at(i), end - m_starts.at(i)).toString().toCaseFolded();
    }
    m_text = std::move(rebuilt);
    m_starts = std::move(starts);
}

QList<qsizetype> FoldedSearch::find(const QString& text, qsizetype limit) const
{
    QList<qsizetype> found;
    if (text.isEmpty())
        return found;
    // The query is folded the same way as the text; before finish() the stored text is not folded
    // yet.
    const QStringMatcher matcher(text.toCaseFolded());
    qsizetype from = 0;
    while (limit < 0 || found.size() < limit) {
        const qsizetype at = matcher.indexIn(m_text, from);
        if (at < 0)
            break;
        // upper_bound gives the first start past the match, so the item is the one before it:
        // starts [0, 3] for "Ab\0Cd\0" and a match at 4 give 2 − 1 = item 1.
        const qsizetype item = (std::upper_bound(m_starts.cbegin(), m_starts.cend(), at) - m_starts.cbegin()) - 1;
        found.append(item);
        if (item + 1 >= m_starts.size())
            break;
        from = m_starts.at(item + 1); // one match is enough for an item
    }
    return found;
}
