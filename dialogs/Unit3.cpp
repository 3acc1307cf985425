#include "dialogs/Unit3.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <algorithm>

#include "toolkit/Accessibility.h"
#include "toolkit/FailureReport.h"
#include "toolkit/FormLook.h"
#include "toolkit/ProgramIcon.h"

TForm3* Form3 = nullptr;

namespace {

constexpr QPoint kFramePosition(192, 120);

}  // namespace

class TForm3::View : public forms::SaveLocationView {
  public:
    explicit View(TForm3& form) : form_(form) {}

    void ReportFailure(const IoFailure& failure) override {
        if (!showing_) {
            ::ReportFailure(failure);
            return;
        }
        // Reported once the window is up, not from inside its showing.
        QMetaObject::invokeMethod(
            &form_, [failure] { ::ReportFailure(failure); }, Qt::QueuedConnection);
    }

    void ShowFolderRows() override { form_.DirectoryListBox1->ShowModelRows(); }
    void ShowDrive() override { form_.DriveComboBox1->ShowModelDrive(); }
    void CloseDialog() override { form_.accept(); }

    // The form's showing handler, run from inside the window's showing.
    void Showing(forms::SaveLocationForm& form) {
        showing_ = true;
        form.Showing();
        showing_ = false;
    }

  private:
    TForm3& form_;
    bool showing_ = false;
};

TForm3::TForm3(const platform::ProgramContext& context, const std::string& settingsPath,
               QWidget* parent)
    : QDialog(parent), view_(std::make_unique<View>(*this)) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("保存場所の指定"));
    setWindowIcon(ProgramIcon());
    // Window menu and close box only; a fixed border that cannot be resized.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ApplyFormLook(this, QSize(285, 229), kFramePosition);

    Label1 = new QLabel(QStringLiteral("保存場所"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(FormFont(Scaled(16)));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The designed box, made as tall as the font's line and as wide as the caption where they
    // are larger (Noto Sans CJK's line is about 1.45 times its size; rounding the scaled font
    // and box apart can cost a pixel), so that the caption is not cut.
    QRect label = Scaled(QRect(8, 8, 64, 16));
    label.setHeight(std::max(label.height(), Label1->fontMetrics().height()));
    label.setWidth(
        std::max(label.width(), Label1->fontMetrics().horizontalAdvance(Label1->text())));
    Label1->setGeometry(label);

    Button2 = new TButton(QStringLiteral("決定"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(Scaled(QRect(216, 200, 65, 25)));

    DirectoryListBox1 = new TDirectoryListBox(context.drives, this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(Scaled(QRect(0, 32, 281, 161)));

    DriveComboBox1 = new TDriveComboBox(context.drives, this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DirectoryListBox1->setAccessibleName(QStringLiteral("フォルダー一覧"));
    DriveComboBox1->setAccessibleName(QStringLiteral("ドライブ"));
    // The label stands beside the drive selector and names the folder list too.
    LabelControls(Label1, {DriveComboBox1, DirectoryListBox1});
    const QRect selector = Scaled(QRect(80, 8, 201, 1));
    DriveComboBox1->setGeometry(selector.x(), selector.y(), selector.width(),
                                DriveComboBox1->sizeHint().height());

    setTabOrder(Button2, DirectoryListBox1);
    setTabOrder(DirectoryListBox1, DriveComboBox1);
    // The first control in the tab order takes the focus at the first opening.
    Button2->setFocus();

    form_ = std::make_unique<forms::SaveLocationForm>(
        *view_, context, settingsPath, DirectoryListBox1->Model(), DriveComboBox1->Model());
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(DriveComboBox1, &TDriveComboBox::Change, this, &TForm3::DriveComboBox1Change);
    connect(DirectoryListBox1, &TDirectoryListBox::OpenRowAsked, this,
            &TForm3::DirectoryListBox1OpenRow);

    FormCreate();
}

TForm3::~TForm3() = default;

void TForm3::FormCreate() {
    form_->Create();
}

void TForm3::FormShow() {
    view_->Showing(*form_);
}

void TForm3::Button2Click() {
    form_->Confirm();
}

void TForm3::DriveComboBox1Change() {
    form_->DriveChanged(DriveComboBox1->currentIndex());
    DirectoryListBox1->viewport()->update();
}

void TForm3::DirectoryListBox1OpenRow(int row) {
    form_->OpenRow(row);
}

void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TForm3::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:  // there is no cancel button
        case Qt::Key_Return:  // nor a default one
        case Qt::Key_Enter:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}
