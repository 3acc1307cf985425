#include "app/Startup.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "forms/Program.h"
#include "inputmethod/SessionBus.h"
#include "platform/Clock.h"
#include "platform/Mounts.h"
#include "storage/JournalStore.h"
#include "toolkit/FormLook.h"
#include "toolkit/FormStyle.h"
#include "toolkit/ProgramIcon.h"

platform::ProgramContext SystemContext() {
    return platform::ProgramContext{ProgramFolder(), &platform::LocalNow, &platform::SystemDrives};
}

bool DisplayServerMissing() {
    const auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"))
        return false;
    const char* requested = std::getenv("QT_QPA_PLATFORM");
    if (requested == nullptr || *requested == '\0')
        return true;  // the default is a display server's platform
    // Platforms are tried in turn ("wayland;xcb"), each with options after a colon.
    std::string_view list(requested);
    for (;;) {
        const std::size_t end = list.find(';');
        const std::string_view entry = list.substr(0, end);
        const std::string_view name = entry.substr(0, entry.find(':'));
        if (!name.empty() && name != "xcb" && !name.starts_with("wayland"))
            return false;
        if (end == std::string_view::npos)
            return true;
        list.remove_prefix(end + 1);
    }
}

QtArguments::QtArguments(int argc, char** argv) : values_(argv, argv + argc) {
    static char platformOption[] = "-platform";
    static char xcb[] = "xcb";
    static char wayland[] = "wayland";
    const auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (!isSet("QT_QPA_PLATFORM")) {
        if (isSet("DISPLAY"))
            values_.insert(values_.begin() + 1, {platformOption, xcb});
        else if (isSet("WAYLAND_DISPLAY"))
            values_.insert(values_.begin() + 1, {platformOption, wayland});
    }
    count_ = static_cast<int>(values_.size());
    values_.push_back(nullptr);
}

std::unique_ptr<QTranslator> InstallQtTranslation() {
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // By file name, not by locale: the program is Japanese whatever the user's language.
    if (!translator->load(QStringLiteral("qtbase_ja"), folder)) {
        std::fprintf(stderr,
                     "Tavro: Qt's Japanese translation (qtbase_ja.qm) is not in %s: install "
                     "qt6-translations-l10n\n",
                     qPrintable(folder));
        return nullptr;
    }
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

// Start-up's steps with Qt's windows.
class TavroProgram::View : public forms::ProgramView {
  public:
    View(TavroProgram& program, const platform::ProgramContext& context)
        : program_(program), context_(context) {}

    void SetApplicationTitle(std::u16string_view title) override {
        // The title names the program's taskbar entry and captions every failure box. No
        // display name: on X11 Qt would append it to every window title.
        QCoreApplication::setApplicationName(QString::fromStdU16String(std::u16string(title)));
    }
    void CreateMainWindow() override {
        program_.form1_ = std::make_unique<TForm1>(context_);
        Form1 = program_.form1_.get();
    }
    // The dialogs belong to the main window: transient for it, no taskbar entries of their own.
    void CreateAboutDialog() override { Form2 = new TForm2(Form1); }
    void CreateSaveLocationDialog() override { Form3 = new TForm3(context_, SettingsPath, Form1); }
    void RunMessageLoop() override {
        program_.ShowMainWindow();
        QApplication::exec();
    }
    void DestroyWindows() override {
        Form3 = nullptr;
        Form2 = nullptr;
        Form1 = nullptr;
        program_.form1_.reset();  // the dialogs go with their parent
    }

  private:
    TavroProgram& program_;
    platform::ProgramContext context_;
};

TavroProgram::TavroProgram(const platform::ProgramContext& context)
    : qtTranslation_(InstallQtTranslation()), view_(std::make_unique<View>(*this, context)) {
    // Before the first window, whose menu bar and accessibility bridge ask for the bus.
    inputmethod::ConnectAnnouncedSessionBus();
    QGuiApplication::setDesktopFileName(QStringLiteral("tavro"));
    QApplication::setWindowIcon(ProgramIcon());
    // Message boxes take the forms' font too.
    QApplication::setFont(FormFont());
    UseFormStyle();
    // Without a font that has Japanese every caption is a row of boxes: say why, and go on.
    if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty())
        std::fprintf(stderr, "%s\n", kNoJapaneseFontMessage);

    forms::StartProgram(*view_, Paths);
}

TavroProgram::~TavroProgram() {
    forms::EndProgram(*view_, Paths);
}

void TavroProgram::ShowMainWindow() {
    form1_->show();
    form1_->activateWindow();
    form1_->Memo1->setFocus(Qt::ActiveWindowFocusReason);
}

int TavroProgram::Run() {
    view_->RunMessageLoop();
    // Ending by any road after the main window closed is a normal end.
    return 0;
}
