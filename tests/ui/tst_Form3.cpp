/*
 * Checks the about box Form3: its texts and pictures, the buttons of the main window Form1 that
 * open it, and the ways to dismiss it. The box is one shared window that is hidden and shown
 * again, so cases that open it also see it hidden before they end. Those cases first call
 * Button8Click on the main window, which gives them the same starting page whatever ran before.
 */
#include "tests/ui/UiTestSupport.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

#include <QLabel>

using namespace fendrel::test;

class tst_Form3 : public QObject {
    Q_OBJECT

private:
    // Counts by type over all top-level windows instead of asking Form3 alone, so a second box
    // made by mistake would give 2. Hidden boxes add nothing.
    int AboutBoxesShown() const {
        int shown = 0;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            shown += dynamic_cast<TForm3*>(window) != nullptr && window->isVisible();
        }
        return shown;
    }

private slots:
    void initTestCase() {
        Form1->show();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }

    void showsTheProductAndStaysOnTop() {
        QCOMPARE(Form3->windowTitle(), QStringLiteral("About..."));
        QVERIFY(Form3->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(Form3->windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(Find<QLabel>(Form3, "Label1")->text(), QStringLiteral("About Fendrel 1.0"));
        QCOMPARE(Find<QLabel>(Form3, "Label8")->text(), QStringLiteral("1.0.0.0"));
        QCOMPARE(Find<QLabel>(Form3, "Image1")->pixmap().size(), QSize(107, 91));
        QVERIFY(!Find<QLabel>(Form3, "Image2")->pixmap().isNull());
        QCOMPARE(Find<QLabel>(Form1, "Image1")->pixmap().size(), QSize(107, 91));
    }

    void itsTextsAreThePagesTexts() {
        QCOMPARE(Form3->windowTitle(), fendrel::ui::FromUtf8(fendrel::pages::kAboutCaption));
        QCOMPARE(TextsNotShown(Form3, fendrel::pages::AboutBoxTexts()), QStringList());
    }

    void everyAboutButtonShowsTheOneBox_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("button");
        // Each row names the button that leads to a page, then the about button on that page.
        QTest::newRow("welcome") << QByteArray("Button8") << QByteArray("Button14");
        QTest::newRow("split") << QByteArray("Button4") << QByteArray("Button24");
        QTest::newRow("combine") << QByteArray("Button5") << QByteArray("Button19");
    }
    void everyAboutButtonShowsTheOneBox() {
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, button);
        Form1->Button8Click();
        Click(Form1, page.constData());
        Click(Form1, button.constData());
        QVERIFY(QTest::qWaitForWindowExposed(Form3));
        // The place is noted before the second click, which must neither open another box nor move
        // this one.
        const QPoint place = Form3->pos();
        Click(Form1, button.constData());
        QCOMPARE(AboutBoxesShown(), 1);
        QCOMPARE(Form3->pos(), place);
        Click(Form3, "Button1");
        QCOMPARE(AboutBoxesShown(), 0);
    }

    void escapeAndTheCloseButtonHideTheBoxLikeOk_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("title bar close") << false;
    }
    void escapeAndTheCloseButtonHideTheBoxLikeOk() {
        QFETCH(bool, escape);
        Form1->Button8Click();
        Click(Form1, "Button14");
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        if (escape) {
            QTest::keyClick(Form3, Qt::Key_Escape);
        } else {
            QVERIFY(Form3->close());
        }
        QCOMPARE(AboutBoxesShown(), 0);
        QVERIFY(Form1->isVisible());
    }

    void enterOnTheFocusedOkHidesTheBox() {
        Form1->Button8Click();
        Click(Form1, "Button14");
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        Find<QWidget>(Form3, "Button1")->setFocus();
        // The key goes to whichever widget has the focus, not to Button1 by name, so the case also
        // fails if the button did not take the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!Form3->isVisible());
    }
};

FENDREL_WINDOW_TEST_MAIN(tst_Form3)

#include "tst_Form3.moc"
