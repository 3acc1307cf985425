/*
 * Supplies Qt's accessibility layer with interfaces for the toolkit's widgets.
 * InstallAccessibleControls registers ControlAccessible as a factory; when Qt asks for an object's
 * interface, the factory chooses one by class name, and a null answer leaves the object to Qt. The
 * interfaces read texts and states from the live control when asked, so there is no copy to
 * refresh. Labels and controls are tied by a dynamic property on the label, which LabelControls
 * writes and which is read from both ends, by LabelAccessible and by LabelsOf. Action requests to
 * buttons, lists, rows and the drive selector first pass a check that the control is enabled and
 * not blocked.
 */
#include "toolkit/Accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMetaObject>
#include <QWindow>
#include <map>

#include "toolkit/MemoAccessible.h"
#include "toolkit/TButton.h"
#include "toolkit/TDirectoryListBox.h"
#include "toolkit/TDriveComboBox.h"

namespace {

// On a label: the controls it labels (a QObjectList).
constexpr char kLabelledControls[] = "tavroLabelledControls";

// Turns a caption with access-key marks into the text a user sees. "&&" is parked as \x01 first,
// or removing the single "&" would swallow the literal one too: "A&&B(&C)" becomes "A\x01B(&C)",
// then "A\x01B(C)", then "A&B(C)".
QString WithoutAccessKey(QString caption) {
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption;
}

using Relations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;

// The labels of the control that LabelControls gave it; Qt itself relates a label's buddy.
Relations LabelsOf(QWidget* control, QAccessible::Relation match) {
    Relations relations;
    // The caller asks for a set of relations as bit flags; without the Label bit the search
    // through the window's labels is skipped.
    if (!(match & QAccessible::Label))
        return relations;
    // Searched afresh on each call, so labels added or removed later need no bookkeeping. A label
    // in another window than the control's is not found.
    for (QLabel* label : control->window()->findChildren<QLabel*>()) {
        // The buddy is left out because the caller adds this list to Qt's own relations and would
        // report that label twice. After LabelControls(label, {a, b}), a is the buddy and comes
        // from Qt, while b comes from here.
        if (label->buddy() != control &&
            label->property(kLabelledControls).value<QObjectList>().contains(control))
            relations.append({QAccessible::queryAccessibleInterface(label), QAccessible::Label});
    }
    return relations;
}

// Given by the factory to labels that carry the kLabelledControls property. Its name is the
// label's text without access-key marks, unless an accessible name was set explicitly.
class LabelAccessible : public QAccessibleWidget {
  public:
    explicit LabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return WithoutAccessKey(static_cast<QLabel*>(widget())->text());
        return QAccessibleWidget::text(kind);
    }

    // Qt relates a label to its buddy only; this one labels every control it was given.
    Relations relations(QAccessible::Relation match) const override {
        // The Labelled bit is masked out of the base call: the buddy is also in the property's
        // list, so it could otherwise be reported twice.
        Relations relations = QAccessibleWidget::relations(match & ~QAccessible::Labelled);
        if (match & QAccessible::Labelled) {
            for (QObject* control : widget()->property(kLabelledControls).value<QObjectList>())
                relations.append(
                    {QAccessible::queryAccessibleInterface(control), QAccessible::Labelled});
        }
        return relations;
    }

    // A label is there to be read, so it offers no actions.
    QStringList actionNames() const override { return {}; }
};

// The actions of a control in a window that a modal window blocks do nothing, as its mouse
// and keys do nothing.
class GuardedAccessible : public QAccessibleWidget {
  public:
    GuardedAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // Joins what Qt finds, which covers the buddy, with the labels that know this control through
    // the property alone.
    Relations relations(QAccessible::Relation match) const override {
        return QAccessibleWidget::relations(match) + LabelsOf(widget(), match);
    }

    // Final, so that a subclass cannot bypass the check; subclasses put their behaviour in Act.
    // The check is made at the time of the request, since a modal window may have opened after the
    // client read the action names.
    void doAction(const QString& action) final {
        if (!widget()->isEnabled() || BlockedByModalWindow(widget()))
            return;
        Act(action);
    }

  protected:
    // Reached through doAction after its check. An override handles its own actions and hands the
    // others to QAccessibleWidget, which knows setFocusAction.
    virtual void Act(const QString& action) { QAccessibleWidget::doAction(action); }
};

class ButtonAccessible : public GuardedAccessible {
  public:
    explicit ButtonAccessible(TButton* button) : GuardedAccessible(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        // An accessible name set on the button wins over its caption; other kinds of text go to
        // Qt.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return WithoutAccessKey(Button()->text());
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = Button()->isDown();
        return state;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }

  protected:
    void Act(const QString& action) override {
        // animateClick shows the button pressed and returns, and the click follows a moment later
        // from the event loop. The request is thus answered before the click handler runs, even if
        // that handler opens a modal box.
        if (action == pressAction())
            Button()->animateClick();
        else
            QAccessibleWidget::doAction(action);
    }

  private:
    TButton* Button() const { return static_cast<TButton*>(widget()); }
};

// The name is the control's own (or its label's), never its value, which is the chosen row.
class DriveSelectorAccessible : public GuardedAccessible {
  public:
    explicit DriveSelectorAccessible(TDriveComboBox* box)
        : GuardedAccessible(box, QAccessible::ComboBox) {
        // Qt selects the chosen row in the list of drives only as it opens; between openings
        // its rows would tell the choice of the last opening.
        SelectChosenRow(box);
        // The lambda captures the box and not this interface, and the box is also the connection's
        // context. The connection therefore stays valid if the interface is deleted first, and
        // ends with the box.
        QObject::connect(box, &QComboBox::currentIndexChanged, box,
                         [box] { SelectChosenRow(box); });
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return Box()->currentText();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = Box()->view()->isVisible();
        state.collapsed = !state.expanded;
        state.hasPopup = true;
        return state;
    }

    // The opened list of drives.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(Box()->view()) : nullptr;
    }
    // Compared by object and not by interface pointer, so whichever interface stands for the view
    // is recognised. Null and foreign interfaces give -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == Box()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override { return {showMenuAction(), setFocusAction()}; }

  protected:
    void Act(const QString& action) override {
        // The press action is accepted as well, although actionNames offers the menu action alone.
        // Either one toggles the list: it closes an open one and opens a closed one.
        if (action == showMenuAction() || action == pressAction()) {
            if (Box()->view()->isVisible())
                Box()->hidePopup();
            else
                Box()->showPopup();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

  private:
    TDriveComboBox* Box() const { return static_cast<TDriveComboBox*>(widget()); }

    static void SelectChosenRow(QComboBox* box) {
        QItemSelectionModel* selection = box->view()->selectionModel();
        // With nothing chosen the current index is -1 and this model index is invalid;
        // ClearAndSelect then just empties the selection, so no stale row stays selected.
        const QModelIndex chosen = box->model()->index(box->currentIndex(), box->modelColumn());
        // Selected, not made current: a current row would tell assistive technology that the
        // hidden list has the focus.
        if (selection != nullptr &&
            !(selection->isSelected(chosen) && selection->selectedIndexes().size() == 1))
            selection->select(chosen, QItemSelectionModel::ClearAndSelect);
    }
};

// A folder row: its text as its name, its kind as its description; pressing it opens it as a
// double click does, focusing it selects it as a single click does.
class FolderRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    // Stands for a position in the list, not for a particular item: after the list is refilled,
    // the same object describes the folder that now has this row number.
    FolderRowAccessible(TDirectoryListBox* list, int row) : list_(list), row_(row) {}

    // The QPointer turns null when the list is destroyed, and the count is read anew each time. If
    // a list of 5 rows shrinks to 4, row 4 becomes invalid while row 3 stays valid; should the
    // list grow again, row 4 is valid once more.
    bool isValid() const override { return list_ != nullptr && row_ < list_->count(); }
    // A row has no QObject of its own, so Qt cannot find or drop this interface through one;
    // FolderListAccessible registers and deletes it by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_->window()->windowHandle(); }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(list_);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        switch (kind) {
            case QAccessible::Name:
                return list_->RowText(row_);
            case QAccessible::Description:
                // Rows() is indexed with the list's own row number, so its entries must stay in
                // step with the list's items.
                return Description(list_->Rows()[static_cast<std::size_t>(row_)].kind);
            default:
                return {};
        }
    }

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect row = list_->visualItemRect(list_->item(row_));
        // visualItemRect answers in viewport coordinates, while assistive technology expects
        // screen coordinates; only the corner needs mapping, the size stays.
        return QRect(list_->viewport()->mapToGlobal(row.topLeft()), row.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        // A row that is gone reports itself invalid and returns here, because item(row_) below
        // would be null.
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = list_->item(row_)->isSelected();
        state.focused = list_->hasFocus() && list_->currentRow() == row_;
        state.active = state.focused;
        state.invisible = !list_->isVisible();
        // A row scrolled out of view is offscreen, whereas a hidden list makes it invisible; the
        // two are told separately.
        state.offscreen =
            !list_->viewport()->rect().intersects(list_->visualItemRect(list_->item(row_)));
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: the action interface is the second base class and lies at another
        // address than the first, so a plain this turned into void* would point at the wrong base.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    QString localizedActionName(const QString& action) const override {
        return action == pressAction() ? QStringLiteral("開く") : QStringLiteral("選択");
    }
    QString localizedActionDescription(const QString& action) const override {
        return action == pressAction() ? QStringLiteral("このフォルダーを開きます")
                                       : QStringLiteral("この行を選びます");
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    void doAction(const QString& action) override {
        // The same check as in GuardedAccessible::doAction, repeated because a row does not derive
        // from that class; the validity test comes first, as it also covers a destroyed list.
        if (!isValid() || !list_->isEnabled() || BlockedByModalWindow(list_))
            return;
        if (action == pressAction())
            emit list_->OpenRowAsked(row_);
        else if (action == setFocusAction())
            list_->setCurrentRow(row_);
    }

    int Row() const { return row_; }
    const TDirectoryListBox* List() const { return list_; }

  private:
    static QString Description(FolderRowKind kind) {
        switch (kind) {
            case FolderRowKind::Path:
                return QStringLiteral("上位のフォルダー");
            case FolderRowKind::Current:
                return QStringLiteral("現在のフォルダー");
            case FolderRowKind::Subfolder:
                break;
        }
        return QStringLiteral("サブフォルダー");
    }

    QPointer<TDirectoryListBox> list_;
    int row_;
};

// Qt tells assistive technology of the focused row only when the current row changes, not when
// the list takes the focus: a screen reader then names the list and never the row it stands
// at. Once the list's own focus has been told, this tells the current row's.
class FocusedRowTeller : public QObject {
  public:
    // The object name by which FolderListAccessible recognises a teller that the list already has.
    static constexpr char kName[] = "tavroFocusedRowTeller";

    // The list is the parent, so the teller lives as long as the list and not as long as the
    // accessible interface that created it.
    explicit FocusedRowTeller(TDirectoryListBox* list) : QObject(list), list_(list) {
        setObjectName(QLatin1String(kName));
        list->installEventFilter(this);
        // Made while the list takes the focus (asked for its interface then): tell this one.
        if (list->hasFocus())
            TellLater();
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            TellLater();
        // The event is only watched; returning true would keep the focus change from the list
        // itself.
        return false;
    }

  private:
    void TellLater() {
        // An event filter runs before the list has handled the event, so the announcement is
        // queued to come after the list's own. With this as the context, a queued call is dropped
        // if the teller is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Read when the queued call runs, not when it was queued: by then the focus may
                // have left or the row changed. Row -1 means there is no current row to tell.
                const int row = list_->currentRow();
                if (!list_->hasFocus() || row < 0 || !QAccessible::isActive())
                    return;
                QAccessibleEvent event(list_, QAccessible::Focus);
                // Qt resolves this number through the list interface's child(), so it must be the
                // same zero-based row that child() takes.
                event.setChild(row);
                QAccessible::updateAccessibility(&event);
            },
            Qt::QueuedConnection);
    }

    TDirectoryListBox* list_;
};

class FolderListAccessible : public GuardedAccessible {
  public:
    explicit FolderListAccessible(TDirectoryListBox* list)
        : GuardedAccessible(list, QAccessible::List) {
        // The interface may be made more than once in the list's life, while the teller stays with
        // the list; without this search a second teller would announce the row twice.
        if (list->findChild<QObject*>(QLatin1String(FocusedRowTeller::kName),
                                      Qt::FindDirectChildrenOnly) == nullptr)
            new FocusedRowTeller(list);
    }

    // The row interfaces were registered by child() and belong to no QObject, so they are released
    // here, by their ids.
    ~FolderListAccessible() override {
        for (const auto& [row, id] : rows_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return List()->count(); }

    // One interface per row position, reading whatever row stands there now.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Looking up a missing row inserts 0, which means "not registered yet". The first request
        // for row 5 registers an interface and stores its id; later requests return that same
        // interface, so clients see a stable identity.
        QAccessible::Id& id = rows_[index];
        if (id == 0)
            id = QAccessible::registerAccessibleInterface(new FolderRowAccessible(List(), index));
        return QAccessible::accessibleInterface(id);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        // The cast gives null for a null or foreign interface, and the result is then -1. So it is
        // for a row of another list, or one past the present end.
        const auto* row = dynamic_cast<const FolderRowAccessible*>(child);
        return row != nullptr && row->List() == List() && row->Row() < childCount() ? row->Row()
                                                                                    : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        // The point comes in screen coordinates and is mapped to the viewport; over the empty
        // space below the last row the index is invalid and there is no child.
        const QModelIndex index = List()->indexAt(List()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        // With no current row, currentRow() is -1, which child() answers with null.
        return List()->hasFocus() ? child(List()->currentRow()) : nullptr;
    }

  private:
    TDirectoryListBox* List() const { return static_cast<TDirectoryListBox*>(widget()); }

    // Row number to registered interface id, filled on demand from const methods, hence mutable.
    // Entries past a shrunken list's end stay until the destructor, but child() does not hand them
    // out.
    mutable std::map<int, QAccessible::Id> rows_;
};

// Qt calls this with the object's class name and, after a null answer, goes on to its base
// classes, so a class derived from TButton is still served as "TButton". The static casts rely on
// the name matching the object's real type. Qt takes ownership of the interface returned.
QAccessibleInterface* ControlAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("TButton"))
        return new ButtonAccessible(static_cast<TButton*>(object));
    if (className == QLatin1String("TDirectoryListBox"))
        return new FolderListAccessible(static_cast<TDirectoryListBox*>(object));
    if (className == QLatin1String("TMemo"))
        return new MemoAccessible(static_cast<QPlainTextEdit*>(object));
    if (className == QLatin1String("TDriveComboBox"))
        return new DriveSelectorAccessible(static_cast<TDriveComboBox*>(object));
    // Labels without the property keep Qt's own interface, so the property has to be set before
    // the label's interface is made; LabelControls deals with one made earlier.
    if (className == QLatin1String("QLabel") && object->property(kLabelledControls).isValid())
        return new LabelAccessible(static_cast<QLabel*>(object));
    return nullptr;
}

}  // namespace

void InstallAccessibleControls() {
    // A local static's initializer runs once, so repeated calls from controls do not register the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(ControlAccessible);
        return true;
    }();
    (void)installed;
}

bool BlockedByModalWindow(const QWidget* widget) {
    // This is the topmost modal window. If dialog B is opened modally over dialog A and owned by
    // it, controls in A count as blocked too, since the walk up from A never meets B.
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || widget == nullptr)
        return false;
    // The modal window itself and the windows it owns (such as a drop-down list) take input.
    for (const QWidget* window = widget->window(); window != nullptr;
         window = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr) {
        // Say main window M owns modal dialog D, and D owns a drop-down P. From P the walk goes to
        // D and finds the modal window, so P is not blocked; from M it ends without meeting D, so
        // M is.
        if (window == modal)
            return false;
    }
    return true;
}

// A further call for the same label replaces its earlier list rather than adding to it.
void LabelControls(QLabel* label, std::initializer_list<QWidget*> controls) {
    InstallAccessibleControls();
    QObjectList labelled;
    for (QWidget* control : controls)
        labelled.append(control);
    // Set before the interface is queried below: the query makes one if none exists, and the
    // factory chooses LabelAccessible by this property.
    label->setProperty(kLabelledControls, QVariant::fromValue(labelled));
    // An interface made for the label before it labelled anything is replaced.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(label);
    // Deleting drops the interface from Qt's cache, so the next query goes through the factory
    // again. One that is already a LabelAccessible can stay, as it reads the property on each
    // call.
    if (existing != nullptr && dynamic_cast<LabelAccessible*>(existing) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    // An empty list has no first element to dereference; the label's buddy is then left as it was.
    if (!labelled.isEmpty())
        label->setBuddy(*controls.begin());
}
