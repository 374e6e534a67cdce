// Files and folders dragged in from a file manager. Paths stay bytes: a URL
// carries them percent-encoded, so a name that is not UTF-8 still leads to
// its own file.
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <string>
#include <string_view>
#include <vector>

class QAbstractItemView;

namespace kwelt {

// The local paths among `urls`, as bytes, in their order; other URLs are
// left out.
std::vector<std::string> localPaths(const QList<QUrl>& urls);

// Takes drops of local files and folders on an item view (on its viewport,
// where the pointer is) and hands on their paths; the view's own drag and
// drop handling never sees them.
class FileDropTarget : public QObject {
    Q_OBJECT
public:
    explicit FileDropTarget(QAbstractItemView* view);

signals:
    void dropped(const std::vector<std::string>& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kwelt
