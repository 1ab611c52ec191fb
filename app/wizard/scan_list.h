#pragma once

#include "platform/folder_scan.h"

#include <QString>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

namespace app {

// The hidden list "lstScan" of a folder scan: caption = file name, first sub-item = the
// extension without the dot, second sub-item = the containing folder.
class ScanList final : public QTreeWidget {
public:
    explicit ScanList(QWidget* parent);

    void Add(const platform::ScanEntry& entry);
    int Count() const { return topLevelItemCount(); }
    // Path of entry `index`: folder + "/" + caption.
    std::string PathAt(int index) const;
};

// Scans `folder` like the batch scan of the job, filling `list`. `showFolder` receives
// each folder (ending in "/") after its subfolders; `yield` runs between steps so the page
// repaints. Returns the number of files found.
int ScanIntoList(const std::string& folder, ScanList& list,
                 const std::function<void(const QString& folder)>& showFolder,
                 const std::function<void()>& yield);

} // namespace app
