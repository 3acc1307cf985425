#include "forms/MainForm.h"

#include "forms/FormText.h"
#include "platform/Clock.h"
#include "platform/Process.h"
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
    // A long page's bytes, lines and text pass through buffers of many sizes here; what the
    // text area keeps of them then takes no more memory than it uses.
    platform::MapLargeBlocksAlone();
    RunHandler(view_, [this] {
        view_.SetCaption(MainCaption(platform::ShortDate(context_.now())));
        // One reading serves the greeting and the day file.
        const platform::LocalDateTime now = context_.now();
        const std::u16string greeting = Greeting(now);
        paths_.settingsPath = SettingsFilePath(context_.programFolder);
        paths_.journalFolder = ReadJournalFolder(paths_.settingsPath, context_.programFolder);
        paths_.openedDayPath = DayFilePath(paths_.journalFolder, MakeDayStamp(DateOf(now)));
        // The page's code page is chosen from all of its lines, so they are shown once the
        // file has been read; the lines read before a failure are shown all the same. They
        // are kept in one buffer, which goes back to the system whole once they are shown.
        std::string bytes;
        std::vector<std::size_t> ends;
        const auto show = [&] {
            std::vector<std::string_view> lines;
            lines.reserve(ends.size());
            std::size_t start = 0;
            for (const std::size_t end : ends) {
                lines.emplace_back(bytes.data() + start, end - start);
                start = end;
            }
            view_.AppendPageLines(lines);
        };
        bool found = false;
        try {
            found = LoadDayFile(paths_.openedDayPath, [&](std::string_view line) {
                bytes += line;
                ends.push_back(bytes.size());
            });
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
        SaveDayFileFrom(paths_.savedDayPath,
                        [this](const LineConsumer& write) { view_.WritePageLines(write); });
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
