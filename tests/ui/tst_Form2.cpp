/*
 * Drives the folder chooser Form2 as a user would, from Button7 on the main window Form1, and
 * checks what lands in the main window's Edit3. A row picked in the tree shows in the chooser's
 * Edit1, and leaving the chooser hands a folder's path on to Edit3. Both windows are shared by the
 * cases, so a selection made in one case is still there in the next; Edit3 alone is reset before
 * each. Tree rows are looked up by name at each use, because they move while a folder is being
 * listed.
 */
#include "tests/ui/UiTestSupport.h"
#include "ui/ComputerTreeModel.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QAbstractFileIconProvider>
#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeView>
#include <sys/stat.h>

using namespace fendrel::test;

// The cases run in order: the first needs a window that no one has clicked yet.
class tst_Form2 : public QObject {
    Q_OBJECT

private:
    QTreeView* Tree() const { return Find<QTreeView>(Form2, "ShellTreeView1"); }
    QLineEdit* Shown() const { return Find<QLineEdit>(Form2, "Edit1"); }
    QModelIndex Computer() const { return Tree()->model()->index(0, 0); }
    // The node of a child folder by its name, once the tree has listed and sorted the folder
    // (it does both in the background, moving rows meanwhile).
    QModelIndex Child(const QModelIndex& parent, const QString& name) const {
        // Expanding makes the view ask the model for the folder's rows; without it there might be
        // nothing to find.
        Tree()->expand(parent);
        QAbstractItemModel* model = Tree()->model();
        const auto find = [&] {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                if (model->index(row, 0, parent).data().toString() == name) {
                    return model->index(row, 0, parent);
                }
            }
            return QModelIndex();
        };
        // No row count equals -1, so the loop waits at least one 200 ms round before it trusts
        // what it sees.
        int listed = -1;
        QElapsedTimer waited;
        waited.start();
        // Done once two counts 200 ms apart agree and the name is there. With counts of 0, 12, 20
        // and 20 the fourth check ends the loop. A name that never turns up costs the full ten
        // seconds and gives an invalid index.
        while (waited.elapsed() < 10000 && (listed != model->rowCount(parent) || !find().isValid())) {
            listed = model->rowCount(parent);
            QTest::qWait(200);
        }
        // Searched once more rather than kept from the loop, so that the index fits the rows as
        // they stand now.
        return find();
    }
    QModelIndex Root() const { return Child(Computer(), QStringLiteral("/")); }
    // Walks down from the computer through "/", so each call waits at least twice 200 ms.
    QModelIndex Temporary() const { return Child(Root(), QStringLiteral("tmp")); }
    void Open() {
        Click(Form1, "Button7");
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
    }

private slots:
    void initTestCase() {
        Form1->show();
        Form1->Button4Click();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }

    // Runs before each case and each data row. "typed" is no path, so finding it afterwards proves
    // that nothing was written to the field.
    void init() { Form1->Edit3()->setText(QStringLiteral("typed")); }

    // The computer is no folder of the file system: OK on it leaves Step 3 as it was.
    void okOnTheComputerNodeLeavesTheFolderField() {
        Open();
        QCOMPARE(Form2->windowTitle(), QStringLiteral("Select directory"));
        // The state before any click: the computer is selected and unfolded, yet Edit1 is empty.
        // An earlier case that clicked in the tree would break these checks.
        QVERIFY(Tree()->selectionModel()->isSelected(Computer()));
        QVERIFY(Tree()->isExpanded(Computer()));
        QVERIFY(Shown()->text().isEmpty());
        Click(Form2, "Button1");
        QCOMPARE(Form1->Edit3()->text(), QStringLiteral("typed"));
        QVERIFY(!Form2->isVisible());
        // The second round clicks the node, so Edit1 now holds the computer's name; OK must still
        // not copy that name as if it were a folder.
        Open();
        ClickItem(Tree(), Computer());
        QCOMPARE(Shown()->text(), Computer().data().toString());
        Click(Form2, "Button1");
        QCOMPARE(Form1->Edit3()->text(), QStringLiteral("typed"));
    }

    void clickShowsTheFolderPathOrTheComputersName() {
        Open();
        ClickItem(Tree(), Computer());
        QCOMPARE(Shown()->text(), Computer().data().toString());
        QVERIFY(!Shown()->text().isEmpty());
        ClickItem(Tree(), Root());
        QCOMPARE(Shown()->text(), QStringLiteral("/"));
        ClickItem(Tree(), Temporary());
        QCOMPARE(Shown()->text(), QStringLiteral("/tmp"));
        Click(Form2, "Button1");
        QCOMPARE(Form1->Edit3()->text(), QStringLiteral("/tmp"));
    }

    void closingFromTheTitleBarConfirmsLikeOk() {
        Open();
        ClickItem(Tree(), Temporary());
        // close() returns true only if the window accepted the close event, so a refusal to close
        // fails here as well.
        QVERIFY(Form2->close());
        QCOMPARE(Form1->Edit3()->text(), QStringLiteral("/tmp"));
        QVERIFY(!Form2->isVisible());
        QVERIFY(Form1->isVisible());
    }

    void keyboardSelectionIsTaken_data() {
        QTest::addColumn<int>("key");
        // Key_unknown stands for no key at all: that row leaves by clicking Button1. Escape is
        // expected to take the selection just as OK and Enter do.
        QTest::newRow("OK") << int(Qt::Key_unknown);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void keyboardSelectionIsTaken() {
        QFETCH(int, key);
        Open();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        ClickItem(Tree(), Temporary());
        Tree()->setFocus();
        QTest::keyClick(Tree(), Qt::Key_Up);
        // Which folder lies above "tmp" depends on the machine, so the expected path is built from
        // the row reached: a row named "sys" gives "/sys".
        const QModelIndex reached = Tree()->currentIndex();
        QVERIFY(reached != Temporary());
        const QString expected = QStringLiteral("/") + reached.data().toString();
        QCOMPARE(Shown()->text(), expected);
        if (key == Qt::Key_unknown) {
            Click(Form2, "Button1");
        } else {
            QTest::keyClick(Tree(), Qt::Key(key));
        }
        QVERIFY(!Form2->isVisible());
        QCOMPARE(Form1->Edit3()->text(), expected);
    }

    void aClickOnEmptySpaceShowsTheFolderStillSelected() {
        Open();
        ClickItem(Tree(), Temporary());
        // Emptied by hand, so that "/tmp" can be there at the end only if the click on empty space
        // wrote it again.
        Shown()->clear();
        // Folded, the tree leaves room below its rows however many folders "/" holds.
        Tree()->collapse(Root());
        // Five pixels in from the bottom right corner: a viewport of 300 by 200 gives (295, 195).
        // The check that follows fails the case if a row reaches that far.
        const QPoint empty(Tree()->viewport()->width() - 5, Tree()->viewport()->height() - 5);
        QVERIFY(!Tree()->indexAt(empty).isValid());
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
        Tree()->expand(Root());
        QCOMPARE(Shown()->text(), QStringLiteral("/tmp"));
        Click(Form2, "Button1");
    }

    void rightClickOffersTheFolderWithoutMovingTheSelection() {
        Open();
        ClickItem(Tree(), Root());
        // Looked up before its place is asked for, since finding it unfolds "/" and may shift the
        // rows.
        const QModelIndex target = Temporary();
        const QPoint where = Tree()->visualRect(target).center();
        QTest::mousePress(Tree()->viewport(), Qt::RightButton, Qt::NoModifier, where);
        // The simulated press brings only a mouse event, so the request for the menu is sent by
        // hand, between press and release.
        QContextMenuEvent request(QContextMenuEvent::Mouse, where, Tree()->viewport()->mapToGlobal(where));
        QApplication::sendEvent(Tree()->viewport(), &request);
        QTest::mouseRelease(Tree()->viewport(), Qt::RightButton, Qt::NoModifier, where);

        QVERIFY(Tree()->selectionModel()->isSelected(Root()));
        QCOMPARE(Shown()->text(), QStringLiteral("/"));
        auto* menu = Form2->findChild<QMenu*>("FolderMenu");
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->actions().size(), 2);
        // The second action copies the path of the folder under the pointer, "/tmp", although "/"
        // is the one selected. It is triggered directly, without a click on the menu, which is why
        // the menu is closed by hand afterwards.
        menu->actions().at(1)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/tmp"));
        menu->close();
        Click(Form2, "Button1");
    }

    // Over the drives only: the tester walks ten levels deep, which over every folder from "/"
    // would take for ever.
    void theComputerTreeIsAProperModel() {
        // Declared before the tree that points to it, and so destroyed after it.
        QFileSystemModel folders;
        folders.setFilter(QDir::Drives | QDir::NoDotAndDotDot);
        folders.setRootPath(QString());
        fendrel::ui::ComputerTreeModel tree(&folders);
        // Attached before the drives are listed: the tester checks the model again at each change
        // it signals, so the rows that arrive during the wait below are covered too.
        QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_VERIFY(tree.rowCount(tree.ComputerIndex()) > 0);
        QVERIFY(!tree.buddy(QModelIndex()).isValid());
    }

    void theTreeNeverLooksInsideFiles() {
        QTemporaryDir folder;
        const QString pipe = folder.filePath(QStringLiteral("pipe"));
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        auto* folders = Form2->findChild<QFileSystemModel*>();
        // A look inside a named pipe would wait for a writer for ever: this call would not return.
        const QIcon shown = folders->iconProvider()->icon(QFileInfo(pipe));
        // A file is expected to get the plain folder icon. Two icons without a name would compare
        // equal whatever they hold, so whether each is null is compared as well.
        const QIcon folderIcon = folders->iconProvider()->icon(QAbstractFileIconProvider::Folder);
        QCOMPARE(shown.name(), folderIcon.name());
        QCOMPARE(shown.isNull(), folderIcon.isNull());
    }

    void itsTextsAreThePagesTexts() {
        QCOMPARE(Form2->windowTitle(), fendrel::ui::FromUtf8(fendrel::pages::kFolderChooserCaption));
        QCOMPARE(TextsNotShown(Form2, fendrel::pages::FolderChooserTexts()), QStringList());
    }

    // The folders' names come in the tree's own pair, black on white, whatever the desktop's.
    void underADarkPaletteTheFolderNamesStandOut() {
        const QPalette desktop = QApplication::palette();
        QApplication::setPalette(DarkDesktopPalette());
        // The palette belongs to the whole application. The guard puts it back even when a failed
        // check leaves the case early, and it runs after the chooser, declared later, is gone.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
        // A window of its own, built after the palette was changed, so that its constructor
        // already meets the dark colours; the shared Form2 was built before.
        TForm2 chooser;
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        auto* tree = Find<QTreeView>(&chooser, "ShellTreeView1");
        const QModelIndex computer = tree->model()->index(0, 0);
        QTRY_VERIFY(tree->model()->rowCount(computer) > 0);
        QTest::qWait(200); // the names are laid out and painted
        const QImage shown = tree->viewport()->grab().toImage();
        QStringList unreadable;
        for (const QModelIndex& item : {computer, tree->model()->index(0, 0, computer)}) {
            // Cut to the picture, since a row may reach beyond the visible part of the viewport.
            const QRect area = tree->visualRect(item).intersected(shown.rect());
            if (TextContrast(shown, area) < 80) {
                unreadable << item.data().toString();
            }
        }
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(' ')));
    }

    void showingItAgainKeepsItsState() {
        Open();
        ClickItem(Tree(), Temporary());
        // Asked for again while it is still open: this must neither hide the chooser nor reset
        // what Edit1 shows.
        Click(Form1, "Button7");
        QVERIFY(Form2->isVisible());
        QCOMPARE(Shown()->text(), QStringLiteral("/tmp"));
        Click(Form2, "Button1");
    }
};

FENDREL_WINDOW_TEST_MAIN(tst_Form2)

#include "tst_Form2.moc"
