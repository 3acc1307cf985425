#pragma once

// A fresh temporary folder holding the given subfolders, for tests that list, open and
// change folders. The working folder is put back as it was when the fixture goes, before the
// folder is removed.

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "platform/IoFailure.h"
#include "platform/Process.h"

class TemporaryFolders {
  public:
    explicit TemporaryFolders(std::initializer_list<const char*> subfolders)
        : startFolder_(platform::WorkingFolder()) {
        valid_ = temporary_.isValid();
        base_ = QDir(temporary_.path()).canonicalPath();
        for (const char* folder : subfolders)
            valid_ = valid_ && QDir(base_).mkpath(QString::fromUtf8(folder));
    }
    TemporaryFolders(const TemporaryFolders&) = delete;
    TemporaryFolders& operator=(const TemporaryFolders&) = delete;
    ~TemporaryFolders() {
        try {
            platform::ChangeWorkingFolder(startFolder_);
        } catch (const IoFailure& failure) {
            std::fprintf(stderr, "cannot return to %s: %s\n", startFolder_.c_str(),
                         failure.Message().c_str());
        }
    }

    // False when the folder or one of the subfolders could not be made.
    bool IsValid() const { return valid_; }

    // The folder's canonical path, as the system reports folders.
    const QString& Base() const { return base_; }
    QString Path(const QString& relative) const { return base_ + QLatin1Char('/') + relative; }
    std::string PathBytes(const QString& relative) const { return Path(relative).toStdString(); }

  private:
    std::string startFolder_;
    QTemporaryDir temporary_;
    QString base_;
    bool valid_ = false;
};
