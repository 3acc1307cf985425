// Every caption of the three windows shows its whole line in the font this machine resolves:
// run once per Japanese font, each alone in its own fontconfig configuration (with_font.sh).
// TAVRO_TEST_FONT names the family the form font must come out as.
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/Startup.h"
#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "toolkit/FormLook.h"

namespace {

// Names the control by its objectName, or by its class when it has none. The message gives the
// line's height but not its width, so if that height is within the box's, the width was too large.
QString Describe(const QWidget* control, const QString& text, int lineHeight, QSize box) {
    return QStringLiteral("%1 \"%2\": a line of %3 pixels in a box of %4 x %5")
        .arg(control->objectName().isEmpty()
                 ? QString::fromLatin1(control->metaObject()->className())
                 : control->objectName(),
             text)
        .arg(lineHeight)
        .arg(box.width())
        .arg(box.height());
}

// Where the control draws its caption, and whether the whole line fits there.
void CheckFits(const QWidget* control, const QString& text, const QRect& box,
               QStringList* clipped) {
    const QFontMetrics metrics(control->font());
    // An '&' marks the shortcut letter and is not drawn, so "&Save" is measured as "Save".
    const int width = metrics.horizontalAdvance(QString(text).remove(QLatin1Char('&')));
    // An exact fit passes: a line of 16 pixels in a box 16 high is whole.
    if (metrics.height() > box.height() || width > box.width())
        *clipped << Describe(control, text, metrics.height(), box.size());
}

}  // namespace

class CaptionsFitTest : public QObject {
    Q_OBJECT
  private slots:
    // QFontInfo tells which family was really found, while QFont::family() would only repeat the
    // one asked for.
    void formFontIsTheOneInstalled() {
        const QString expected = qEnvironmentVariable("TAVRO_TEST_FONT");
        if (expected.isEmpty())
            QSKIP("TAVRO_TEST_FONT is not set (with_font.sh sets it)");
        QCOMPARE(QFontInfo(FormFont()).family(), expected);
    }

    // Collects every clipped caption before the one check at the end, so a single run reports them
    // all.
    void everyCaptionShowsItsWholeLine() {
        QTemporaryDir folder;
        platform::ProgramContext context = SystemContext();
        // The program gets an empty folder of its own. It is declared before the program and so is
        // removed after the program has ended.
        context.programFolder = folder.path().toStdString();
        // Constructing the program must create the forms, which are used right below.
        TavroProgram program(context);
        Form1->show();
        Form3->show();
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));

        QStringList clipped;
        // Takes in the controls of all windows at once. An empty caption still needs a box as high
        // as one line.
        for (QWidget* control : QApplication::allWidgets()) {
            if (const auto* label = qobject_cast<QLabel*>(control)) {
                CheckFits(label, label->text(), label->contentsRect(), &clipped);
            } else if (const auto* button = qobject_cast<QPushButton*>(control)) {
                QStyleOptionButton option;
                option.initFrom(button);
                // initFrom() fills in only what every widget has, so the button's text is added by
                // hand.
                option.text = button->text();
                CheckFits(
                    button, button->text(),
                    button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button),
                    &clipped);
            } else if (const auto* box = qobject_cast<QComboBox*>(control)) {
                QStyleOptionComboBox option;
                option.initFrom(box);
                // Only the entry now shown is measured, not the others in the drop-down list.
                CheckFits(box, box->currentText(),
                          box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, box),
                          &clipped);
            } else if (const auto* list = qobject_cast<QListView*>(control)) {
                for (int row = 0; row < list->model()->rowCount(); ++row) {
                    const QModelIndex index = list->model()->index(row, 0);
                    const QRect rect = list->visualRect(index);
                    // Only the height: a long folder name may run past the list's edge.
                    const QFontMetrics metrics(list->font());
                    if (metrics.height() > rect.height())
                        clipped << Describe(list, index.data().toString(), metrics.height(),
                                            rect.size());
                }
            } else if (const auto* menu = qobject_cast<QMenuBar*>(control)) {
                // Only the titles on the bar are measured, not the entries of the menus below
                // them.
                for (QAction* item : menu->actions())
                    CheckFits(menu, item->text(), menu->actionGeometry(item), &clipped);
            }
        }
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(CaptionsFitTest)
#include "captions_fit.moc"
