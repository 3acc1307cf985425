#include "forms/MainForm.h"

#include <algorithm>

#include "forms/FormText.h"
#include "platform/Clock.h"
#include "storage/JournalStore.h"

namespace forms {
namespace {

CalendarDate DateOf(const platform::LocalDateTime& moment) {
    return CalendarDate{moment.year, moment.month, moment.day};
}

}  // namespace

void ProgramPaths::Release() {
    std::string().swap(settingsPath);
    std::string().swap(journalFolder);
    std::string().swap(openedDayPath);
    std::string().swap(savedDayPath);
}

MainForm::MainForm(MainFormView& view, const platform::ProgramContext& context, ProgramPaths& paths)
    : view_(view), context_(context), paths_(paths) {}

void MainForm::Create() {
    RunHandler(view_, [this] {
        view_.SetCaption(MainCaption(platform::ShortDate(context_.now())));
        // One reading serves the greeting and the day file.
        const platform::LocalDateTime now = context_.now();
        const std::u16string greeting = Greeting(now);
        paths_.settingsPath = SettingsFilePath(context_.programFolder);
        paths_.journalFolder = ReadJournalFolder(paths_.settingsPath, context_.programFolder);
        paths_.openedDayPath = DayFilePath(paths_.journalFolder, MakeDayStamp(DateOf(now)));
        // The page's encoding is chosen from all of its bytes, so its lines are shown once the
        // file has been read; the bytes read before a failure are shown all the same. They are
        // kept in one buffer, which goes back to the system whole once they are shown.
        std::string bytes;
        const auto show = [&] {
            // A byte gives at most one unit, and each line a break.
            const std::size_t breaks = std::size_t(std::count(bytes.begin(), bytes.end(), '\r'));
            view_.AppendPageLines(bytes.size() + breaks + 1, [&](const DayPage::LineSink& append) {
                page_.Read(bytes, append);
            });
        };
        bool found = false;
        try {
            found = LoadDayFileBytes(paths_.openedDayPath,
                                     [&](std::string_view piece) { bytes += piece; });
        } catch (...) {
            show();
            throw;
        }
        show();
        if (!found)
            view_.AppendLine(greeting);
    });
}

void MainForm::Save() {
    RunHandler(view_, [this] {
        // The page goes under the date of this moment, even when it was opened the day before.
        const platform::LocalDateTime now = context_.now();
        paths_.journalFolder = ReadJournalFolder(paths_.settingsPath, context_.programFolder);
        paths_.savedDayPath = DayFilePath(paths_.journalFolder, MakeDayStamp(DateOf(now)));
        // Rows go to the file as they are encoded: a long page is never held as a list.
        SaveDayFileBytesFrom(paths_.savedDayPath, [this](const LineConsumer& write) {
            page_.Write([this](const DayPage::RowSink& row) { view_.ForEachPageRow(row); }, write);
        });
    });
}

void MainForm::Exit() {
    // No prompt: text not saved is lost.
    view_.CloseMainWindow();
}

void MainForm::ChooseSaveLocation() {
    // The main window reads nothing when the dialog closes: the next Save reads the settings.
    view_.ShowSaveLocationDialog();
}

void MainForm::ShowAbout() {
    view_.ShowAboutDialog();
}

}  // namespace forms
