/*
 * Sizes a header section from its display text, measured with the header's own font metrics and
 * style. A header with no model measures every section as an empty size.
 */
#include "ui/plain_header.h"

#include <QStyleOptionHeader>

namespace skysail {

QSize PlainHeader::sectionSizeFromContents(int logicalIndex) const
{
    if (model() == nullptr)
        return {};
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    option.fontMetrics = fontMetrics();
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
}

} // namespace skysail
