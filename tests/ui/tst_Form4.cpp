/*
 * Checks the list of standard sizes, Form4, which Button16 on the main window Form1 opens. A row
 * is chosen by click or keyboard; OK, Enter in the list or a double click writes its value, the
 * third column, to the main window's Edit2, while Cancel, Escape and the close button leave that
 * field alone. The choice outlives each showing, even a cancelled one, so the cases depend on
 * their order and most click a row of their own first. Before each case init puts a marker text in
 * Edit2 that shows whether anything was written.
 */
#include "tests/ui/UiTestSupport.h"
#include "ui/Unit1.h"
#include "ui/Unit4.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace fendrel::test;

// The cases run in order: the first ones need a window that no one has clicked yet.
class tst_Form4 : public QObject {
    Q_OBJECT

private:
    QTreeWidget* List() const { return Find<QTreeWidget>(Form4, "ListView1"); }
    QLineEdit* PieceSize() const { return Form1->Edit2(); }
    // Searches the first column for the exact name; null when there is no such row, so callers
    // must use names that the list holds.
    QTreeWidgetItem* Row(const QString& name) const { return List()->findItems(name, Qt::MatchExactly).value(0); }
    void ClickRow(const QString& name) { ClickItem(List(), List()->indexFromItem(Row(name))); }
    void OpenFromSplitPage() {
        Click(Form1, "Button16");
        QVERIFY(QTest::qWaitForWindowExposed(Form4));
    }

    // A member, so that the folder and what lies in it last for the whole run and are removed with
    // the test object.
    QTemporaryDir folder;

private slots:
    void initTestCase() {
        Form1->show();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        EnterSplitPageWithAFile(folder.filePath(QStringLiteral("source.bin")));
    }

    void init() {
        // A case may leave the main window on another page, as the one that clicks Button8 does;
        // the split page is brought back only when it is not showing.
        if (!Form1->findChild<QWidget*>("Panel1")->isVisible()) {
            Form1->Button4Click();
        }
        PieceSize()->setText(QStringLiteral("untouched"));
    }

    void isAFixedWindowWithOnlyACloseButton() {
        QVERIFY(Form4->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(Form4->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(Form4->windowFlags() & Qt::WindowMinimizeButtonHint));
        QCOMPARE(Form4->windowTitle(), QStringLiteral("Standard Sizes"));
        QCOMPARE(List()->topLevelItemCount(), 20);
        QCOMPARE(Row(QStringLiteral("1.44 MB"))->text(1), QStringLiteral("3.5\"HDFloppy"));
        // Rows count from 0, so this is the sixteenth of the twenty.
        QCOMPARE(List()->indexOfTopLevelItem(Row(QStringLiteral("FAT32 largest file"))), 15);
        // Kept as text: 4700372992 is already beyond 4294967295, the largest unsigned 32-bit
        // number.
        QCOMPARE(Row(QStringLiteral("DVD"))->text(2), QStringLiteral("4700372992"));
        QCOMPARE(Row(QStringLiteral("BD DL"))->text(2), QStringLiteral("50050629632"));
    }

    void itsTextsAreThePagesTexts() {
        QCOMPARE(Form4->windowTitle(), fendrel::ui::FromUtf8(fendrel::pages::kSizesCaption));
        QCOMPARE(TextsNotShown(Form4, fendrel::pages::SizesWindowTexts()), QStringList());
        QStringList titles;
        for (const std::string_view title : fendrel::pages::kSizeColumnTitles) {
            titles << fendrel::ui::FromUtf8(title);
        }
        QCOMPARE(QStringList({List()->headerItem()->text(0), List()->headerItem()->text(1),
                              List()->headerItem()->text(2)}),
                 titles);
    }

    void okWithNothingSelectedAsksForARow() {
        // Set up before the click that raises the message, because a modal box would otherwise
        // hold the case up until someone answered it.
        ModalAnswers answers;
        OpenFromSplitPage();
        Click(Form4, "Button1");
        QCOMPARE(answers.Texts(), QStringList{QStringLiteral("You must select anything!!!")});
        QVERIFY(Form4->isVisible());
        QCOMPARE(PieceSize()->text(), QStringLiteral("untouched"));
        Click(Form4, "Button2");
    }

    // Down, then Enter: the row the keyboard reached is the chosen one, though no row was ever clicked.
    void aRowReachedByKeyboardAloneIsTheChosenOne() {
        // The offscreen platform keeps the window hidden by the case before as its focus window:
        // the main window is made active first, so that this one becomes active anew and the
        // keys reach the list through the focus, as a user's do.
        Form1->activateWindow();
        // Activation arrives through the event loop, so it is waited for rather than checked at
        // once.
        QTRY_COMPARE(QApplication::activeWindow(), Form1);
        OpenFromSplitPage();
        QTRY_COMPARE(QApplication::activeWindow(), Form4);
        List()->setFocus();
        QVERIFY(List()->hasFocus());
        QTest::keyClick(List(), Qt::Key_Down);
        QTest::keyClick(List(), Qt::Key_Down);
        QCOMPARE(List()->selectedItems().size(), 1);
        // The case does not count on which row two presses of Down reach from a list without a
        // choice; it reads the value of the row highlighted and expects that one in the field.
        const QString highlighted = List()->selectedItems().first()->text(2);
        QCOMPARE(List()->currentItem(), List()->selectedItems().first());
        QTest::keyClick(List(), Qt::Key_Return);
        QVERIFY(!Form4->isVisible());
        QCOMPARE(PieceSize()->text(), highlighted);
    }

    void clickThenOkCopiesTheValueAndFocusesTheField() {
        OpenFromSplitPage();
        ClickRow(QStringLiteral("64 KB"));
        Click(Form4, "Button1");
        QCOMPARE(PieceSize()->text(), QStringLiteral("64536"));
        QVERIFY(!Form4->isVisible());
        // The focus can move only once the main window is active again, which may take a moment
        // after Form4 hides.
        QTRY_COMPARE(QApplication::focusWidget(), PieceSize());
    }

    void okCopiesTheRowTheKeyboardMovedToAfterAClick() {
        OpenFromSplitPage();
        // Two clicks, then two keys: from "1 KB" Down goes to "2 KB" and on to "4 KB", so 4 x 1024
        // = 4096 is expected. A value remembered from either click would show up as a different
        // number.
        ClickRow(QStringLiteral("1 GB"));
        ClickRow(QStringLiteral("1 KB"));
        QTest::keyClick(List(), Qt::Key_Down);
        QTest::keyClick(List(), Qt::Key_Down);
        QCOMPARE(List()->selectedItems().value(0), Row(QStringLiteral("4 KB")));
        Click(Form4, "Button1");
        QCOMPARE(PieceSize()->text(), QStringLiteral("4096"));
    }

    // A row chosen with the keyboard and left with Cancel is still the chosen one next time.
    void aRowReachedByKeyboardIsKeptForTheNextShowing() {
        OpenFromSplitPage();
        ClickRow(QStringLiteral("720 KB"));
        QTest::keyClick(List(), Qt::Key_Up);
        QCOMPARE(List()->selectedItems().value(0), Row(QStringLiteral("360 KB")));
        Click(Form4, "Button2");
        QCOMPARE(PieceSize()->text(), QStringLiteral("untouched"));
        OpenFromSplitPage();
        Click(Form4, "Button1");
        // The value of "360 KB", reached with Up. Had only the click been remembered, the field
        // would hold 730112, the value of "720 KB".
        QCOMPARE(PieceSize()->text(), QStringLiteral("362496"));
    }

    void cancelKeepsTheChoiceForTheNextShowing() {
        OpenFromSplitPage();
        ClickRow(QStringLiteral("1.44 MB"));
        Click(Form4, "Button2");
        QVERIFY(!Form4->isVisible());
        QCOMPARE(PieceSize()->text(), QStringLiteral("untouched"));
        OpenFromSplitPage();
        QCOMPARE(List()->selectedItems().value(0), Row(QStringLiteral("1.44 MB")));
        Click(Form4, "Button1");
        QCOMPARE(PieceSize()->text(), QStringLiteral("1457664"));
    }

    void aClickThatLeavesNoRowSelectedCapturesNothing() {
        ModalAnswers answers;
        OpenFromSplitPage();
        ClickRow(QStringLiteral("8 KB"));
        const QModelIndex clicked = List()->indexFromItem(Row(QStringLiteral("8 KB")));
        // Ctrl and a click on the selected row takes it out of the selection. The row was clicked
        // last but is no longer chosen, so OK must ask for a row again.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          List()->visualRect(clicked).center());
        QVERIFY(List()->selectedItems().isEmpty());
        Click(Form4, "Button1");
        QCOMPARE(answers.Texts(), QStringList{QStringLiteral("You must select anything!!!")});
        // The window stays open after the message, and a fresh choice works: 16 x 1024 = 16384.
        ClickRow(QStringLiteral("16 KB"));
        Click(Form4, "Button1");
        QCOMPARE(PieceSize()->text(), QStringLiteral("16384"));
    }

    void okWhileTheWelcomePageShowsStillLandsTheValueWithoutAnError() {
        ModalAnswers answers;
        OpenFromSplitPage();
        // Turns the main window to the welcome page while the list is open, so that Edit2 is out
        // of sight when the value arrives. The value must still be set, and no message box may
        // appear.
        Click(Form1, "Button8");
        ClickRow(QStringLiteral("720 KB"));
        Click(Form4, "Button1");
        QCOMPARE(PieceSize()->text(), QStringLiteral("730112"));
        QVERIFY(!Form4->isVisible());
        QVERIFY(answers.boxes.empty());
    }

    void enterOnTheFocusedCancelCancels() {
        OpenFromSplitPage();
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        ClickRow(QStringLiteral("720 KB"));
        Find<QWidget>(Form4, "Button2")->setFocus();
        // Enter in the list confirms, but with the focus on Cancel it must cancel, even though a
        // row is selected.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!Form4->isVisible());
        QCOMPARE(PieceSize()->text(), QStringLiteral("untouched"));
    }

    void descriptionAndValueShareTheWidthLeftEqually() {
        OpenFromSplitPage();
        QCOMPARE(List()->columnWidth(1), List()->columnWidth(2));
        // An odd pixel is left over when the rest cannot be halved: with a viewport of 301 and a
        // first column of 100, 201 remain, the other two get 100 each, and the sum is 301 - 1 =
        // 300.
        QCOMPARE(List()->columnWidth(0) + List()->columnWidth(1) + List()->columnWidth(2),
                 List()->viewport()->width() - (List()->viewport()->width() - List()->columnWidth(0)) % 2);
        Click(Form4, "Button2");
    }

    void okTellsTheSizeChosenThroughItsSignal() {
        // The spy records only what is emitted after it is made, so it comes before the click on
        // OK.
        QSignalSpy chosen(Form4, &TForm4::sizeChosen);
        OpenFromSplitPage();
        ClickRow(QStringLiteral("1.44 MB"));
        Click(Form4, "Button1");
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("1457664"));
    }

    void escapeAndTheCloseButtonHideItLikeCancel_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("title bar close") << false;
    }
    void escapeAndTheCloseButtonHideItLikeCancel() {
        QFETCH(bool, escape);
        OpenFromSplitPage();
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        ClickRow(QStringLiteral("2 KB"));
        if (escape) {
            QTest::keyClick(List(), Qt::Key_Escape);
        } else {
            QVERIFY(Form4->close());
        }
        QVERIFY(!Form4->isVisible());
        QCOMPARE(PieceSize()->text(), QStringLiteral("untouched"));
        // Opened once more to show that hiding the window kept the row: OK without a new click
        // gives 2 x 1024 = 2048.
        OpenFromSplitPage();
        Click(Form4, "Button1");
        QCOMPARE(PieceSize()->text(), QStringLiteral("2048"));
    }

    void aDoubleClickTakesTheRowAndConfirms() {
        OpenFromSplitPage();
        ClickRow(QStringLiteral("1 KB"));
        const QModelIndex row = List()->indexFromItem(Row(QStringLiteral("360 KB")));
        const QPoint where = List()->visualRect(row).center();
        // A real double click begins with a single one. The view takes a double click as such only
        // on the row pressed last, which until here is "1 KB".
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, where);
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, where);
        QVERIFY(!Form4->isVisible());
        QCOMPARE(PieceSize()->text(), QStringLiteral("362496"));
    }

    void theSelectedRowCanBeRead() {
        OpenFromSplitPage();
        ClickRow(QStringLiteral("1.44 MB"));
        const QImage shown = List()->viewport()->grab().toImage();
        const auto rowArea = [&](QTreeWidgetItem* row) {
            const QModelIndex first = List()->indexFromItem(row, 0);
            const QModelIndex last = List()->indexFromItem(row, 2);
            // Spans the first to the third column, less two pixels on each side to keep clear of
            // the edges: 300 by 18 becomes 296 by 14.
            return List()->visualRect(first).united(List()->visualRect(last)).adjusted(2, 2, -2, -2);
        };
        // The row beside the chosen one is in view with it, so both are drawn.
        QTreeWidgetItem* chosen = Row(QStringLiteral("1.44 MB"));
        QTreeWidgetItem* beside = List()->itemAbove(chosen);
        // The row above is null for the first row and may be scrolled out of view; then the row
        // below serves for the comparison.
        if (beside == nullptr || !shown.rect().contains(rowArea(beside))) {
            beside = List()->itemBelow(chosen);
        }
        QVERIFY(shown.rect().contains(rowArea(chosen)));
        QVERIFY(beside != nullptr && shown.rect().contains(rowArea(beside)));
        QRgb selected = 0;
        QRgb unselected = 0;
        QVERIFY(TextContrast(shown, rowArea(chosen), &selected) >= 80);
        QVERIFY(TextContrast(shown, rowArea(beside), &unselected) >= 80);
        // Text that can be read in both rows does not yet tell which one is chosen, so the two
        // colours handed back must differ as well.
        QVERIFY2(selected != unselected, "the selection is not shown");
        Click(Form4, "Button2");
    }

    void showingItAgainOnlyBringsItForward() {
        OpenFromSplitPage();
        const QPoint place = Form4->pos();
        // Button16 again while the list is open: it must stay visible and keep its place.
        Click(Form1, "Button16");
        QVERIFY(Form4->isVisible());
        QCOMPARE(Form4->pos(), place);
        Click(Form4, "Button2");
    }
};

FENDREL_WINDOW_TEST_MAIN(tst_Form4)

#include "tst_Form4.moc"
