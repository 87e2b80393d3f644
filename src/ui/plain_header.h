#pragma once

#include <QHeaderView>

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
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

} // namespace skysail
