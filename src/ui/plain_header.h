#pragma once

#include <QHeaderView>
#include <QStyle>

namespace skysail {

// A list header that measures its sections in its own font. Qt's measures them as if bold
// (for highlighted sections, which these lists never show), and that alone loads a second,
// bold CJK face: megabytes of memory for nothing.
class PlainHeader final : public QHeaderView
{
    Q_OBJECT

public:
    explicit PlainHeader(QWidget* parent = nullptr)
        : QHeaderView(Qt::Horizontal, parent)
    {
        // As a tree view's own header has them.
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setStretchLastSection(true);
        // Qt's default is the widest glyph of every script the font falls back to, and finding
        // it loads a face for each: a third of the start's work. One CJK character is as wide as
        // any glyph these headers show.
        setMinimumSectionSize(fontMetrics().horizontalAdvance(QChar(0x6C49))
            + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this));
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

} // namespace skysail
