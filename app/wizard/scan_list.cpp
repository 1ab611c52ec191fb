/*
 * Keeps the files found by a folder scan in a hidden three-column tree and fills it through
 * platform::ScanFolder's observer callbacks.
 */
#include "scan_list.h"

namespace app {

ScanList::ScanList(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("lstScan"));
    setColumnCount(3);
    setHeaderHidden(true);
    hide();
}

void ScanList::Add(const platform::ScanEntry& entry) {
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, QString::fromStdString(entry.FileName));
    item->setText(1, QString::fromStdString(entry.Extension));
    item->setText(2, QString::fromStdString(entry.Folder));
}

std::string ScanList::PathAt(int index) const {
    const QTreeWidgetItem* item = topLevelItem(index);
    // topLevelItem gives null for an index out of range, and that gives an empty path.
    if (item == nullptr) {
        return {};
    }
    return (item->text(2) + QLatin1Char('/') + item->text(0)).toStdString();
}

int ScanIntoList(const std::string& folder, ScanList& list,
                 const std::function<void(const QString& folder)>& showFolder,
                 const std::function<void()>& yield) {
    platform::ScanObserver observer;
    observer.FolderReached = [&](const std::string& reached) {
        // yield runs before and after each folder is shown, so the new folder text is painted
        // before the scan continues.
        yield();
        showFolder(QString::fromStdString(reached));
        yield();
    };
    observer.EntryFound = [&](const platform::ScanEntry& entry) {
        list.Add(entry);
        yield();
    };
    platform::ScanFolder(folder, observer);
    // This counts the whole list, entries present before the call included, so callers clear it
    // first.
    return list.Count();
}

} // namespace app
