/*
 * Turns drags of files over an item view into lists of local byte paths: an event filter on the
 * viewport accepts a drag only while localPaths finds something in it, and a drop emits that list.
 */
#include "app/FileDrop.h"

#include <QAbstractItemView>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include "app/Application.h"
#include "app/qt_bytes.h"

namespace kwelt {

std::vector<std::string> localPaths(const QList<QUrl>& urls) {
    std::vector<std::string> paths;
    for (const QUrl& url : urls) {
        std::string path = localPathBytes(url);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

// The view is the parent, so the filter is destroyed with it.
FileDropTarget::FileDropTarget(QAbstractItemView* view) : QObject(view) {
    view->viewport()->setAcceptDrops(true);
    view->viewport()->installEventFilter(this);
}

bool FileDropTarget::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const QMimeData* data = drag->mimeData();
            if (data != nullptr && !localPaths(data->urls()).empty()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            // Refused drags are consumed too, or the view's own handling would get them.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QMimeData* data = drop->mimeData();
            const std::vector<std::string> paths =
                data != nullptr ? localPaths(data->urls()) : std::vector<std::string>{};
            if (paths.empty()) {
                drop->ignore();
                return true;
            }
            // Reports a copy even if a move was proposed, so the source has no cause to delete its
            // files.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            guarded([&] { emit dropped(paths); });
            return true;
        }
        default: return false;
    }
}

}  // namespace kwelt
