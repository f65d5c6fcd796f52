/*
 * Drives the main window and the smaller ones through simulated clicks, keys and drops, then
 * compares fields, bars, boxes and files on disk. ModalAnswers stands in for boxes and dialogs:
 * answers are queued before the click that asks for them, and what was shown is read afterwards.
 * The cases share one Form1, and init gives each a fresh folder and the welcome page. Remembered
 * files, unlocked fields and ticked boxes outlive a case, so some cases tidy up and some depend on
 * their place. Qt Test runs them in the order declared, which is why those ending the event loop
 * stand last.
 */
#include "app/Forms.h"
#include "app/TApplication.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Dialogs.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

#include "engine/Error.h"
#include "engine/TargetRoom.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <sys/stat.h>

using namespace fendrel::test;
using fendrel::ui::BoxKind;

// The private slots are the cases. A slot whose name ends in _data fills a table for the slot of
// the same name, which then runs once for each row, with init before each run.
class tst_Form1 : public QObject {
    Q_OBJECT

private:
    // These lookups go through Find, which ends the program with the control's name when there is
    // no such control. The pointers are therefore used without a null test.
    QLineEdit* Field(const char* name) const { return Find<QLineEdit>(Form1, name); }
    QLabel* Label(const char* name) const { return Find<QLabel>(Form1, name); }
    QWidget* Page(const char* name) const { return Find<QWidget>(Form1, name); }
    QProgressBar* Bar(const char* name) const { return Find<QProgressBar>(Form1, name); }
    // Only builds the path, nothing is created. It needs `folder` to be filled, so it can be used
    // from init onwards but not in a _data slot, which runs before init.
    QString Path(const QString& name) const { return folder->filePath(name); }
    // Panel1 is the split page, Panel3 the welcome page and Panel5 the combine page. isVisible
    // also takes the parents into account, so the result is empty while Form1 itself is hidden.
    QString VisiblePage() const {
        for (const char* page : {"Panel1", "Panel3", "Panel5"}) {
            if (Page(page)->isVisible()) {
                return QString::fromLatin1(page);
            }
        }
        return QString();
    }
    // Step 1 of the split page on a fresh file of `bytes` bytes.
    void ChooseSource(ModalAnswers& answers, const QString& name, int bytes) {
        // The order matters: the file has to exist before the click, which reads its size, and the
        // answer has to be queued, or the dialog counts as cancelled. The caller opens the split
        // page first.
        WriteBytes(Path(name), QByteArray(bytes, 'q'));
        answers.fileAnswers.push_back(Path(name));
        Click(Form1, "Button3");
    }

    // A split of a large sparse file, long enough to be caught half-way: `act` runs when the bar
    // first moves within the first piece.
    struct LongJob {
        // Ticks of a 1 ms timer during the job. More than zero proves that events were handled
        // while the split ran.
        int timerTicks = 0;
        QList<int> barValues;
        // Whether the bar was caught in the wanted range. Callers check it, because otherwise a
        // split too quick to be caught would let a case pass without its action.
        bool acted = false;
    };
    // Runs the whole split before returning: the click on Button1 comes back only when the job has
    // ended, so `act` is called from within it, by way of the bar's signal. The caller reads the
    // result afterwards.
    LongJob SplitLargeFile(ModalAnswers& answers, const std::function<void()>& act) {
        QFile source(Path(QStringLiteral("big.bin")));
        source.open(QIODevice::WriteOnly);
        // Resizing gives 1 GiB of zero bytes without writing them, so the source costs little time
        // and, on most file systems, little disk space.
        source.resize(qint64(1) << 30);
        source.close();
        Click(Form1, "Button4");
        answers.fileAnswers.push_back(source.fileName());
        Click(Form1, "Button3");
        Field("Edit4")->setText(QStringLiteral("big"));
        // 536870912 bytes, half of the source. The first piece therefore ends where the bar
        // reaches 50.
        Field("Edit2")->setText(QString::number(512 << 20));
        Field("Edit3")->setText(folder->path());
        LongJob job;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++job.timerTicks; });
        ticker.start(1);
        // The lambda holds references to `job` and `act`, which end with this call, while the bar
        // lives on in Form1. Hence the disconnect before returning.
        const auto watch = connect(Bar("ProgressBar1"), &QProgressBar::valueChanged, [&](int value) {
            job.barValues << value;
            // Between 1 and 49 the first piece is still being written. `acted` is set before the
            // call because `act` may cancel or run events, which can move the bar and bring
            // control back here.
            if (!job.acted && value > 0 && value < 50) {
                job.acted = true;
                act();
            }
        });
        Click(Form1, "Button1");
        disconnect(watch);
        return job;
    }
    QCheckBox* RecoveryBox() const { return Find<QCheckBox>(Form1, "CheckBox1"); }
    QSpinBox* RecoveryShare() const { return Find<QSpinBox>(Form1, "SpinEdit1"); }
    // A split of holiday.avi (1000 bytes) into pieces of 300, with "Add recovery data" as given;
    // the box is clear again afterwards.
    void SplitHoliday(ModalAnswers& answers, bool recovery, int share) {
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("holiday.avi"), 1000);
        Field("Edit2")->setText(QStringLiteral("300"));
        // The box belongs to the shared Form1, and a tick left in it would add recovery files to
        // the splits of later cases.
        const auto clear = qScopeGuard([this] { RecoveryBox()->setChecked(false); });
        if (recovery) {
            // Aimed at the indicator near the left edge. Without a position the click would go to
            // the middle of the control, which may lie beyond its text.
            QTest::mouseClick(RecoveryBox(), Qt::LeftButton, {}, QPoint(6, RecoveryBox()->height() / 2));
            RecoveryShare()->setValue(share);
        }
        Click(Form1, "Button1");
    }
    // Hidden files are listed too, so a temporary file with a leading dot left behind by a job
    // shows up. Sorting by name lets callers compare the whole list, and folders are left out.
    QStringList FilesInFolder() const {
        return QDir(folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Optional so that init can replace it: emplace destroys the previous temporary folder, which
    // removes its files, before it makes the next one.
    std::optional<QTemporaryDir> folder;

private slots:
    // Focus and key cases need an active window, so the run stops here if the platform does not
    // activate Form1.
    void initTestCase() {
        Form1->show();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }

    // Called as a method, not clicked, because the case before may have ended on any page and this
    // button belongs to the split page.
    void init() {
        folder.emplace();
        Form1->Button8Click();
    }

    // Has to run before the others, because it checks the state the windows are made in. GroupBox2
    // is still locked, and Label22 still reads "Insert information !!!" with a small i, while
    // entering the combine page writes it with a capital I.
    void startsOnTheWelcomePageWithSplitFocused() {
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Welcome"));
        QCOMPARE(VisiblePage(), QStringLiteral("Panel3"));
        QCOMPARE(Form1->windowHandle()->title(), QStringLiteral("Welcome"));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("fendrel"));
        QCOMPARE(QApplication::focusWidget(), Find<QWidget>(Form1, "Button4"));
        // Equal minimum and maximum sizes make the window a fixed 559 by 378. The missing maximize
        // button goes with that.
        QCOMPARE(Form1->minimumSize(), QSize(559, 378));
        QCOMPARE(Form1->maximumSize(), QSize(559, 378));
        QVERIFY(!(Form1->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(Form1->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!Find<QWidget>(Form1, "GroupBox2")->isEnabled());
        QCOMPARE(Label("Label22")->text(), QStringLiteral("Insert information !!!"));
        QVERIFY(!Label("Label20")->isVisible());
    }

    // Relies on no earlier case having chosen a file, because one choice unlocks Step 2 for the
    // rest of the window's life.
    void stepTwoStaysLockedUntilAFileIsChosen() {
        ModalAnswers answers;
        Click(Form1, "Button4");
        Field("Edit1")->setText(QStringLiteral("typed"));
        Click(Form1, "Button3"); // cancelled before any file was ever chosen: nothing changes

        QVERIFY(answers.boxes.empty());
        QCOMPARE(Field("Edit1")->text(), QStringLiteral("typed"));
        QVERIFY(!Find<QGroupBox>(Form1, "GroupBox2")->isEnabled());
        QVERIFY(!Field("Edit2")->isEnabled());

        ChooseSource(answers, QStringLiteral("holiday.avi"), 1000);
        QVERIFY(Find<QGroupBox>(Form1, "GroupBox2")->isEnabled());
        for (const char* control : {"Label6", "Edit2", "Label7"}) {
            QVERIFY2(Find<QWidget>(Form1, control)->isEnabled(), control);
        }
        // Reset, back to the welcome page and in again: none of these steps locks Step 2 a second
        // time.
        Click(Form1, "Button2");
        Click(Form1, "Button8");
        Click(Form1, "Button4");
        QVERIFY(Field("Edit2")->isEnabled());
    }

    // One choice fills four fields: the full path, the type with its dot, the bare name and the
    // size in bytes.
    void stepOneFillsTheFileFields() {
        ModalAnswers answers;
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("holiday.avi"), 1000);

        QCOMPARE(Field("Edit1")->text(), Path(QStringLiteral("holiday.avi")));
        QCOMPARE(Field("Edit8")->text(), QStringLiteral(".avi"));
        QCOMPARE(Field("Edit9")->text(), QStringLiteral("holiday.avi"));
        QCOMPARE(Field("Edit12")->text(), QStringLiteral("1000"));
        QCOMPARE(answers.requests.at(0).title, QStringLiteral("Choose your File:"));

        // The dialog offers the file chosen before; cancelled, it changes nothing.
        Field("Edit1")->setText(QStringLiteral("typed"));
        // No answer is queued, so the hook returns nothing, which the page takes as Cancel. The
        // request is recorded all the same, and that is how the offered file name can be checked.
        Click(Form1, "Button3");
        QCOMPARE(answers.requests.at(1).fileName, Path(QStringLiteral("holiday.avi")));
        QCOMPARE(Field("Edit1")->text(), QStringLiteral("typed"));
        QCOMPARE(Field("Edit9")->text(), QStringLiteral("holiday.avi"));
        QVERIFY(answers.boxes.empty());
    }

    void stepOneShowsTheWholeSizeOfLargeFiles() {
        ModalAnswers answers;
        QFile big(Path(QStringLiteral("big.iso")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 3 GiB, more than a signed 32-bit number can hold: cut down to one, the field would show
        // -1073741824.
        QVERIFY(big.resize(3221225472));
        big.close();
        Click(Form1, "Button4");
        answers.fileAnswers.push_back(big.fileName());
        Click(Form1, "Button3");
        QCOMPARE(Field("Edit12")->text(), QStringLiteral("3221225472"));
    }

    // The folder of gone.bin exists, that of nowhere/gone.bin does not, and the two failures have
    // different texts.
    void stepOneTellsAMissingFileFromAMissingFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << "gone.bin"
                                      << "File not found.";
        QTest::newRow("missing folder") << "nowhere/gone.bin"
                                        << "Invalid filename.";
    }
    void stepOneTellsAMissingFileFromAMissingFolder() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        ModalAnswers answers;
        Click(Form1, "Button4");
        // The hook hands over the path without looking at the disk, so the page has to find out
        // for itself that nothing is there.
        answers.fileAnswers.push_back(Path(name));
        Click(Form1, "Button3");
        QCOMPARE(answers.Texts(), QStringList{message});
    }

    void restoringTheWindowFromTheTaskBarGivesTheFocusBack_data() {
        // An empty page stands for the welcome page, where init leaves the window. The other value
        // only has to be non-empty, since the case then opens the split page itself.
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("focused");
        QTest::newRow("welcome page, Combine") << QByteArray() << QByteArray("Button5");
        QTest::newRow("split page, piece size") << QByteArray("Button4") << QByteArray("Edit2");
        QTest::newRow("split page, name") << QByteArray("Button4") << QByteArray("Edit4");
    }
    // Digits typed after a restore go where the user left the caret, not into Step 3's folder.
    void restoringTheWindowFromTheTaskBarGivesTheFocusBack() {
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, focused);
        if (!page.isEmpty()) {
            // A file has to be chosen first: Edit2 is locked until then, and a disabled field
            // cannot take the focus.
            EnterSplitPageWithAFile(Path(QStringLiteral("a.bin")));
        }
        QWidget* control = Find<QWidget>(Form1, focused.constData());
        control->setFocus();
        QCOMPARE(Form1->focusWidget(), control);
        Form1->showMinimized();
        Form1->showNormal();
        // Focus returns with the activation, which the window system reports later, so the
        // comparison waits for it.
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QCOMPARE(Form1->focusWidget(), control);
    }

    void stepOneRefusesANamedPipeAtOnce() {
        ModalAnswers answers;
        // Opening a pipe for reading waits until something opens it for writing, and nothing does
        // here. The page must recognise it before opening it, or this case would hang instead of
        // failing.
        QVERIFY(::mkfifo(QFile::encodeName(Path(QStringLiteral("pipe"))).constData(), 0600) == 0);
        Click(Form1, "Button4");
        answers.fileAnswers.push_back(Path(QStringLiteral("pipe")));

        Click(Form1, "Button3");

        QCOMPARE(
            answers.Texts(),
            QStringList{
                QStringLiteral("Cannot open file \"%1\". Is a named pipe.").arg(Path(QStringLiteral("pipe")))});
        // A refused file must not be taken into Step 1, where a later split would pick it up.
        QVERIFY(Field("Edit1")->text() != Path(QStringLiteral("pipe")));
    }

    void pageChangesSetCaptionAndPanel_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("page");
        QTest::newRow("Split file...") << QByteArray("Button4") << "Action:Split file"
                                       << "Panel1";
        QTest::newRow("<< Back") << QByteArray("Button8") << "Welcome"
                                 << "Panel3";
        QTest::newRow("Combine file....") << QByteArray("Button5") << "Action:Combine files"
                                          << "Panel5";
        QTest::newRow("<<< Back") << QByteArray("Button11") << "Welcome"
                                  << "Panel3";
    }
    void pageChangesSetCaptionAndPanel() {
        QFETCH(QByteArray, button);
        QFETCH(QString, caption);
        QFETCH(QString, page);
        Form1->Button4Click();
        // Button11 is the combine page's way back, so that page is opened first. The other rows
        // start from the split page.
        if (button == "Button11") {
            Form1->Button5Click();
        }
        Click(Form1, button.constData());
        QCOMPARE(Form1->windowTitle(), caption);
        QCOMPARE(VisiblePage(), page);
    }

    // Entering the page and pressing Reset differ: both empty the text fields and keep the size in
    // Edit12, but entry leaves the bar at 40 and Reset takes it to 0.
    void enteringTheSplitPageEmptiesItsFields() {
        ModalAnswers answers;
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("notes.txt"), 77);
        for (const char* name : {"Edit2", "Edit3", "Edit4"}) {
            Field(name)->setText(QStringLiteral("x"));
        }
        Bar("ProgressBar1")->setValue(40);
        Click(Form1, "Button8");
        Click(Form1, "Button4");
        // Edit12 is not in this list, because the size of the chosen file outlasts the emptying.
        // It is checked on its own below.
        for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit8", "Edit9"}) {
            QVERIFY2(Field(name)->text().isEmpty(), name);
        }
        QCOMPARE(Field("Edit12")->text(), QStringLiteral("77"));
        QCOMPARE(Bar("ProgressBar1")->value(), 40);

        Field("Edit1")->setText(QStringLiteral("x"));
        Click(Form1, "Button2");
        QVERIFY(Field("Edit1")->text().isEmpty());
        QCOMPARE(Field("Edit12")->text(), QStringLiteral("77"));
        QCOMPARE(Bar("ProgressBar1")->value(), 0);
    }

    void splitsFromThePageAndReportsSuccessOnTheWelcomePage() {
        ModalAnswers answers;
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("holiday.avi"), 1000);
        // 1000 bytes in pieces of 300 give three full pieces and a last one of 100.
        QTest::keyClicks(Field("Edit2"), QStringLiteral("300"));

        Click(Form1, "Button1"); // the name and the folder as Step 1 gave them

        // The template is the name "holiday" with the type ".avi" twice. The number takes the
        // place of the second type, which gives holiday.avi.001 and on.
        QCOMPARE(Field("Edit7")->text(), QStringLiteral("holiday.avi.avi"));
        // A line of a checksum file ends in two spaces, the bare file name and a newline. The name
        // has no folder, so the set can be moved together with the file.
        QVERIFY(ReadBytes(Path(QStringLiteral("holiday.avi.sha256"))).endsWith("  holiday.avi\n"));
        for (int number = 1; number <= 4; ++number) {
            QCOMPARE(ReadBytes(Path(QStringLiteral("holiday.avi.00%1").arg(number))).size(),
                     number < 4 ? 300 : 100);
        }
        QCOMPARE(
            answers.Texts(),
            QStringList{QStringLiteral("All operations were succesfull!\n\n\"holiday.avi\", 1000 bytes, was cut "
                                       "into 4 pieces of 300 bytes, holiday.avi.001 to holiday.avi.004 (the "
                                       "last one 100 bytes), in the folder \"%1\".\nThe checksum file "
                                       "holiday.avi.sha256 lies beside them.")
                            .arg(folder->path())});
        QCOMPARE(answers.boxes.at(0).kind, BoxKind::Result);
        // Caption and page were recorded while the box was open, so these lines prove that the
        // window had gone back to the welcome page before the box appeared, not after it was
        // closed.
        QCOMPARE(answers.boxes.at(0).caption, QStringLiteral("Welcome"));
        QVERIFY(answers.boxes.at(0).welcomeShown);
        QCOMPARE(Bar("ProgressBar1")->value(), 0);
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void theRecoveryShareFollowsItsBoxBelowStepThree() {
        Click(Form1, "Button4");
        QVERIFY(!RecoveryBox()->isChecked());
        QCOMPARE(RecoveryBox()->text(), QStringLiteral("Add recovery data"));
        QVERIFY(!RecoveryShare()->isEnabled());
        QCOMPARE(RecoveryShare()->text(), QStringLiteral("10 %"));
        QCOMPARE(RecoveryShare()->minimum(), 1);
        QCOMPARE(RecoveryShare()->maximum(), 100);
        // Once by mouse and once by the space bar, because the share field has to follow the box
        // however it is switched.
        QTest::mouseClick(RecoveryBox(), Qt::LeftButton, {}, QPoint(6, RecoveryBox()->height() / 2));
        QVERIFY(RecoveryBox()->isChecked());
        QVERIFY(RecoveryShare()->isEnabled());
        QTest::keyClick(RecoveryBox(), Qt::Key_Space);
        QVERIFY(!RecoveryShare()->isEnabled());
        // Within Step 3, below its field and button, overlapping none of the page's controls.
        QWidget* stepThree = Page("GroupBox3");
        for (QWidget* added : {static_cast<QWidget*>(RecoveryBox()), static_cast<QWidget*>(RecoveryShare())}) {
            // geometry() is relative to the parent, so the parent is checked first: the
            // containment and overlap tests below mean something only within one and the same
            // group box.
            QCOMPARE(added->parentWidget(), stepThree);
            QVERIFY(stepThree->rect().contains(added->geometry()));
            for (const char* control : {"Edit3", "Button7"}) {
                QVERIFY2(!added->geometry().intersects(Page(control)->geometry()), control);
            }
        }
        QVERIFY(!RecoveryBox()->geometry().intersects(RecoveryShare()->geometry()));
    }

    void theShareFieldLeftWithNoShareSaysWhatItTakes_data() {
        // Each text lies outside 1 to 100: below it, empty, and just above it.
        QTest::addColumn<QString>("typed");
        QTest::newRow("nought") << "0";
        QTest::newRow("empty") << "";
        QTest::newRow("over a hundred") << "101";
    }
    // QSpinBox would go back to its share without a word; the tip beside it says why.
    void theShareFieldLeftWithNoShareSaysWhatItTakes() {
        QFETCH(QString, typed);
        EnterSplitPageWithAFile(Path(QStringLiteral("a.bin")));
        // Focus moves within the window only while it is the active one.
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        // Runs also when a comparison below ends the case early. A tip or a tick left standing
        // would reach the next row or the next case.
        const auto clear = qScopeGuard([this] {
            QToolTip::hideText();
            RecoveryBox()->setChecked(false);
        });
        RecoveryBox()->setChecked(true);
        RecoveryShare()->setValue(10);
        QLineEdit* digits = RecoveryShare()->findChild<QLineEdit*>();
        RecoveryShare()->setFocus();
        // Set on the spin box's inner line edit, because setText does not ask the validator. Typed
        // key by key, the last digit of 101 could be refused, and the case would not test what it
        // names.
        digits->setText(typed);
        Field("Edit3")->setFocus();
        // The tip is tried for until it shows, as it need not be there the moment the focus moves.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("'%1' is not a share of recovery data: give a whole percentage "
                                                  "from 1 to 100. The share stays 10 %.")
                                       .arg(typed));
        QCOMPARE(RecoveryShare()->value(), 10);
    }

    // Arrows of the height of a field's own, not slivers of a few pixels.
    void theShareFieldsArrowsAreUsableTargets() {
        Click(Form1, "Button4");
        // The option is filled by hand because the spin box's own function for it is protected.
        // The frame and both arrows are set explicitly, since initFrom copies only the general
        // widget state.
        QStyleOptionSpinBox option;
        option.initFrom(RecoveryShare());
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        option.frame = true;
        for (const QStyle::SubControl arrow : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
            const QRect target =
                RecoveryShare()->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, RecoveryShare());
            QVERIFY2(target.height() >= 8 && target.width() >= 12,
                     qPrintable(QStringLiteral("%1x%2").arg(target.width()).arg(target.height())));
        }
    }

    void aSplitWritesRecoveryFilesOnlyWhenAskedAndNamesThem() {
        ModalAnswers answers;
        SplitHoliday(answers, false, 10);
        QCOMPARE(FilesInFolder().filter(QStringLiteral(".par2")), QStringList());
        QVERIFY(answers.Texts().value(0).endsWith(QStringLiteral("holiday.avi.sha256 lies beside them.")));

        // The first split met no older set and asked nothing. The second and third do, and with no
        // answer queued the hook says No and the pieces stay as they were.
        answers.questionAnswers = {true, true}; // replace the set, twice
        SplitHoliday(answers, true, 50);
        const QStringList recoveryFiles = FilesInFolder().filter(QStringLiteral(".par2"));
        QVERIFY2(recoveryFiles.size() >= 2, qPrintable(recoveryFiles.join(' ')));
        QVERIFY(recoveryFiles.contains(QStringLiteral("holiday.avi.par2")));
        const QString told = answers.Texts().value(1);
        // The index file first, then the volumes; past four names, the first three and a count.
        const qsizetype listed = recoveryFiles.size() > 4 ? 3 : recoveryFiles.size();
        QVERIFY2(
            told.contains(QStringLiteral("\nThe recovery files holiday.avi.par2, holiday.avi.vol000+01.par2")),
            qPrintable(told));
        // Checks both directions: the count appears when files are left out, and there is no "and
        // 0 more" when they are all named.
        QCOMPARE(told.contains(QStringLiteral(" and %1 more lie").arg(recoveryFiles.size() - listed)),
                 listed < recoveryFiles.size());
        // The folder listing and the box agree on the order, because "holiday.avi.par2" sorts
        // before "holiday.avi.vol...": the first `listed` names are therefore those the box must
        // contain.
        for (const QString& file : recoveryFiles.mid(0, listed)) {
            QVERIFY2(told.contains(file), qPrintable(file));
        }
        QVERIFY(told.endsWith(
            QStringLiteral("lie beside them too: a join rebuilds damaged or lost pieces from them.")));
        // The scope guard in SplitHoliday has cleared the box by now, and the share field must
        // have followed.
        QVERIFY(!RecoveryShare()->isEnabled());

        // A split of the same set without the box removes the recovery files of the earlier one.
        SplitHoliday(answers, false, 10);
        // Stale recovery files would describe the earlier set, so a later join could rebuild from
        // the wrong data.
        QCOMPARE(FilesInFolder().filter(QStringLiteral(".par2")), QStringList());
    }

    void enterInTheShareFieldSplitsWithTheShareTyped() {
        ModalAnswers answers;
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("a.bin"), 1000);
        Field("Edit2")->setText(QStringLiteral("500"));
        const auto clear = qScopeGuard([this] { RecoveryBox()->setChecked(false); });
        QTest::keyClick(RecoveryBox(), Qt::Key_Space);
        // Selects the number without its " %" suffix, so the digits typed next replace the old
        // share instead of being added to it.
        RecoveryShare()->selectAll();
        QTest::keyClicks(RecoveryShare(), QStringLiteral("100"));
        // One key has two effects here: the typed share is taken over, and the split starts with
        // it.
        QTest::keyClick(RecoveryShare(), Qt::Key_Return);
        QCOMPARE(answers.Headlines(), QStringList{QStringLiteral("All operations were succesfull!")});
        QCOMPARE(RecoveryShare()->value(), 100);
        QVERIFY(QFile::exists(Path(QStringLiteral("a.bin.par2"))));
        // 100 %: both pieces lost, the set is still rebuilt and joined.
        QVERIFY(QFile::remove(Path(QStringLiteral("a.bin.001"))));
        QVERIFY(QFile::remove(Path(QStringLiteral("a.bin.002"))));
        // The source goes as well, so the joined bytes can come from nowhere but the recovery
        // files.
        QVERIFY(QFile::remove(Path(QStringLiteral("a.bin"))));
        Click(Form1, "Button5");
        // Names a first piece that no longer exists. The join must look for recovery data before
        // it gives up on the missing file.
        Field("Edit5")->setText(Path(QStringLiteral("a.bin.001")));
        Field("Edit6")->setText(Path(QStringLiteral("joined")));
        QTest::keyClick(Field("Edit5"), Qt::Key_Enter);
        QCOMPARE(ReadBytes(Path(QStringLiteral("joined"))), QByteArray(1000, 'q'));
    }

    void aJoinRebuildsADamagedPieceAndSaysSo() {
        ModalAnswers answers;
        SplitHoliday(answers, true, 50);
        // The join's default output has this very name. With the source still there, a question
        // would come up, and the empty queue would answer it with No.
        QVERIFY(QFile::remove(Path(QStringLiteral("holiday.avi"))));
        // The same length as the real piece but other bytes, so the damage cannot be seen from the
        // file size.
        WriteBytes(Path(QStringLiteral("holiday.avi.002")), QByteArray(300, 'x'));
        Click(Form1, "Button5");
        answers.fileAnswers.push_back(Path(QStringLiteral("holiday.avi.001")));
        Click(Form1, "Button9");
        Click(Form1, "Button12");

        QCOMPARE(ReadBytes(Path(QStringLiteral("holiday.avi"))), QByteArray(1000, 'q'));
        // The damaged piece itself is restored on disk, not just the joined file.
        QCOMPARE(ReadBytes(Path(QStringLiteral("holiday.avi.002"))), QByteArray(300, 'q'));
        // Box 0 was the split's result, box 1 is the join's.
        QCOMPARE(answers.Texts().value(1),
                 QStringLiteral("All operations were succesfull!\n\n\"%1\", 1000 bytes, was joined and checked "
                                "against holiday.avi.sha256.\nFirst rebuilt from the recovery data, damaged or "
                                "missing: holiday.avi.002.")
                     .arg(Path(QStringLiteral("holiday.avi"))));
    }

    // The piece number replaces the last dotted part of name, type, type. "holiday" and ".avi"
    // give "holiday.avi.avi", hence "holiday.avi.001". With no type, "my.notes" itself loses its
    // last part and becomes "my.001", while "notes" has no dot and simply gets the number.
    void templateIsTheNameAndTheFileTypeTwice_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("firstPiece");
        QTest::newRow("name and type") << "holiday.avi"
                                       << "holiday"
                                       << "holiday.avi.001";
        QTest::newRow("no type") << "notes"
                                 << "notes"
                                 << "notes.001";
        QTest::newRow("dotted name, no type") << "notes"
                                              << "my.notes"
                                              << "my.001";
    }
    void templateIsTheNameAndTheFileTypeTwice() {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(QString, firstPiece);
        ModalAnswers answers;
        Click(Form1, "Button4");
        ChooseSource(answers, source, 10);
        Field("Edit4")->setText(name);
        Field("Edit2")->setText(QStringLiteral("100"));
        Field("Edit3")->setText(folder->path());
        Click(Form1, "Button1");
        // The piece holds the whole source, since 10 is less than 100. ReadBytes gives the nine
        // characters "(missing)" for an absent file, so a length of 10 also proves that the piece
        // exists.
        QCOMPARE(ReadBytes(Path(firstPiece)).size(), 10);
    }

    void titleBarsShowExactlyTheCaptions_data() {
        // "Form1 Button4" means a click on that button in the main window. A name without a button
        // is a window to open by itself.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::newRow("welcome") << "Form1 Button8"
                                 << "Welcome";
        QTest::newRow("split") << "Form1 Button4"
                               << "Action:Split file";
        QTest::newRow("combine") << "Form1 Button5"
                                 << "Action:Combine files";
        QTest::newRow("folder chooser") << "Form2"
                                        << "Select directory";
        QTest::newRow("standard sizes") << "Form4"
                                        << "Standard Sizes";
        QTest::newRow("about") << "Form3"
                               << "About...";
    }
    void titleBarsShowExactlyTheCaptions() {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QWidget* shown = Form1;
        if (window.startsWith(QStringLiteral("Form1 "))) {
            Click(Form1, window.mid(6).toLatin1().constData());
        } else {
            shown = window == QStringLiteral("Form2")   ? static_cast<QWidget*>(Form2)
                    : window == QStringLiteral("Form3") ? static_cast<QWidget*>(Form3)
                                                        : static_cast<QWidget*>(Form4);
            // The smaller windows are opened directly, without the buttons that lead to them,
            // because only their captions matter here.
            fendrel::ui::ShowModeless(shown);
        }
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        // Read from the native window, not the widget, because this is the title handed to the
        // window system. The handle exists only once the window has been created, hence the wait
        // before it.
        QCOMPARE(shown->windowHandle()->title(), caption);
        if (shown != Form1) {
            // Put away again, with Form1 made active, so that later focus and key cases meet the
            // window they expect.
            shown->hide();
            Form1->activateWindow();
        }
    }

    void enterWithShiftCtrlOrAltStartsNothing() {
        ModalAnswers answers;
        Click(Form1, "Button5");
        for (const Qt::KeyboardModifier held : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
            QTest::keyClick(Field("Edit5"), Qt::Key_Return, held);
        }
        // Both fields are empty, so a join started by mistake would have raised an error box. No
        // box means that nothing was started.
        QVERIFY(answers.boxes.empty());
        QCOMPARE(VisiblePage(), QStringLiteral("Panel5"));
    }

    void enterInAFieldStartsThePagesAction() {
        ModalAnswers answers;
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("a.bin"), 10);
        Field("Edit4")->setText(QStringLiteral("a"));
        Field("Edit2")->setText(QStringLiteral("4"));
        Field("Edit3")->setText(folder->path());
        // Return in a field of the split page acts like Button1. 10 bytes in pieces of 4 give 4, 4
        // and 2, so the third piece is "qq".
        QTest::keyClick(Field("Edit2"), Qt::Key_Return);
        QCOMPARE(ReadBytes(Path(QStringLiteral("a.bin.003"))), QByteArray("qq"));

        Click(Form1, "Button5");
        Field("Edit5")->setText(Path(QStringLiteral("a.bin.001")));
        // Another name than a.bin, which still exists as the source: the join then has nothing to
        // replace and asks no question.
        Field("Edit6")->setText(Path(QStringLiteral("joined")));
        // The keypad's Enter here, the main Return above: Qt reports them as two different keys,
        // and both have to work.
        QTest::keyClick(Field("Edit5"), Qt::Key_Enter);
        QCOMPARE(ReadBytes(Path(QStringLiteral("joined"))), QByteArray(10, 'q'));
        QCOMPARE(answers.Headlines(), QStringList(2, QStringLiteral("All operations were succesfull!")));
    }

    void splitErrorsReachTheErrorBoxAndThePageStays_data() {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        const QString here = QStringLiteral("{folder}");
        QTest::newRow("empty size") << ""
                                    << "a.bin"
                                    << "a" << here << "'' is not a valid integer value.";
        QTest::newRow("blank after") << "100 "
                                     << "a.bin"
                                     << "a" << here << "'100 ' is not a valid integer value.";
        QTest::newRow("zero") << "0"
                              << "a.bin"
                              << "a" << here
                              << "A piece size of 0 bytes is not possible: a piece holds at least 1 byte.";
        // Read as Step 1 reads a file before anything is split.
        QTest::newRow("missing source") << "100"
                                        << "gone.bin"
                                        << "a" << here << "File not found.";
        QTest::newRow("no name") << "100"
                                 << "a.bin"
                                 << "" << here
                                 << "The name \"\" cannot be given to pieces: a name must not be empty, \".\" or "
                                    "\"..\", nor hold \"/\"; choose another name.";
        QTest::newRow("name with a folder") << "100"
                                            << "a.bin"
                                            << "../a" << here
                                            << "The name \"../a\" cannot be given to pieces: a name must not be "
                                               "empty, \".\" or \"..\", nor hold \"/\"; choose another name.";
        QTest::newRow("no folder") << "100"
                                   << "a.bin"
                                   << "a"
                                   << ""
                                   << "No folder was given for the pieces; choose the folder to put them in.";
    }
    void splitErrorsReachTheErrorBoxAndThePageStays() {
        QFETCH(QString, size);
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(QString, target);
        QFETCH(QString, message);
        ModalAnswers answers;
        Click(Form1, "Button4");
        WriteBytes(Path(QStringLiteral("a.bin")), "abc");
        Field("Edit1")->setText(Path(source));
        // Leaving the field reads the file. For gone.bin that step is left out, so the click on
        // Button1 is what reports it, and just one box is expected.
        if (QFile::exists(Path(source))) {
            // The field left, as a user would: the typed file is read and its defaults offered.
            Field("Edit1")->setFocus(Qt::OtherFocusReason);
            Field("Edit4")->setFocus(Qt::TabFocusReason);
            QCOMPARE(Field("Edit9")->text(), source);
        }
        Field("Edit4")->setText(name);
        // No file was chosen in the dialog, so the size field is opened here by hand to look as it
        // would for a user who can type in it.
        Field("Edit2")->setEnabled(true);
        Field("Edit2")->setText(size);
        // An empty target has nothing to replace and stays empty, which is what the "no folder"
        // row needs.
        Field("Edit3")->setText(QString(target).replace("{folder}", folder->path()));

        Click(Form1, "Button1");

        QCOMPARE(answers.Texts(), QStringList{QString(message).replace("{source}", Path(source))});
        QCOMPARE(answers.boxes.at(0).kind, BoxKind::Error);
        QCOMPARE(VisiblePage(), QStringLiteral("Panel1"));
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Action:Split file"));
        QCOMPARE(Field("Edit2")->text(), size);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // The source is still alone in the folder, hidden files included: each of these inputs is
        // refused before the first piece is created.
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.bin")});
    }

    void aFailedSplitReturnsTheBarToZero() {
        ModalAnswers answers;
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("ten.bin"), 10);
        Field("Edit4")->setText(QStringLiteral("ten"));
        Field("Edit2")->setText(QStringLiteral("4"));
        Field("Edit3")->setText(folder->path());
        // A folder with the second piece's name. Piece one is written, then creating piece two
        // fails, so the error comes in the middle of the job.
        QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("ten.bin.002")));

        Click(Form1, "Button1");

        QCOMPARE(answers.Texts(), QStringList{QStringLiteral("Cannot create file \"%1\". Is a directory.")
                                                  .arg(Path(QStringLiteral("ten.bin.002")))});
        QCOMPARE(Bar("ProgressBar1")->value(), 0);
        // After a failure the bar shows a plain "0 %". The word "Cancelled" is for jobs the user
        // stopped.
        QCOMPARE(Bar("ProgressBar1")->text(), QStringLiteral("0 %"));
        // The piece finished before the failure stays on disk with its 4 bytes, unlike a cancelled
        // split, which leaves no pieces.
        QCOMPARE(ReadBytes(Path(QStringLiteral("ten.bin.001"))), QByteArray(4, 'q'));
        QCOMPARE(VisiblePage(), QStringLiteral("Panel1"));
    }

    // With the number taken off, the type is the last four characters of the name and the default
    // extension the last three, wherever the dot is. "clip.mpeg" gives "mpeg" and "peg",
    // "archive.tar.gz" gives "r.gz" and ".gz". A shorter name such as "ab" is used whole.
    void combineStepOneDerivesTypeAndNameAndTheOutput_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("defaultExt");
        QTest::addColumn<bool>("endsInANumber");
        QTest::newRow("avi") << "movie.avi.001"
                             << ".avi"
                             << "movie.avi"
                             << "avi" << true;
        QTest::newRow("mpeg") << "clip.mpeg.001"
                              << "mpeg"
                              << "clip.mpeg"
                              << "peg" << true;
        QTest::newRow("tar.gz") << "archive.tar.gz.001"
                                << "r.gz"
                                << "archive.tar.gz"
                                << ".gz" << true;
        QTest::newRow("short") << "ab.001"
                               << "ab"
                               << "ab"
                               << "ab" << true;
        QTest::newRow("no extension") << "data"
                                      << "data"
                                      << "data"
                                      << "ata" << false;
    }
    void combineStepOneDerivesTypeAndNameAndTheOutput() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, fileName);
        QFETCH(QString, defaultExt);
        QFETCH(bool, endsInANumber);
        ModalAnswers answers;
        Click(Form1, "Button5");
        answers.fileAnswers.push_back(Path(name));
        Click(Form1, "Button9");
        QCOMPARE(Field("Edit5")->text(), Path(name));
        QCOMPARE(Field("Edit10")->text(), type);
        QCOMPARE(Field("Edit11")->text(), fileName);
        // The output starts as the first piece without its number, in its folder.
        const QString output = endsInANumber ? Path(fileName) : QString();
        QCOMPARE(Field("Edit6")->text(), output);
        QCOMPARE(Label("Label22")->text(),
                 endsInANumber ? QStringLiteral("Ready to begin !!!") : QStringLiteral("Insert Information !!!"));

        Click(Form1, "Button10"); // cancelled: nothing changes
        // The save dialog starts from the output already in the field. Where there is none, it
        // starts from the bare file name.
        QCOMPARE(answers.requests.back().fileName, endsInANumber ? output : fileName);
        QCOMPARE(answers.requests.back().defaultExt, defaultExt);
        QCOMPARE(Field("Edit6")->text(), output);

        answers.fileAnswers.push_back(Path(QStringLiteral("chosen")));
        Click(Form1, "Button10");
        QCOMPARE(Field("Edit6")->text(), Path(QStringLiteral("chosen")));
        QCOMPARE(Label("Label22")->text(), QStringLiteral("Ready to begin !!!"));
        // Green goes with the ready text. On entry to the page the same label is red, so colour
        // and wording have to change together.
        QCOMPARE(Label("Label22")->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    }

    // The combine page treats its bar the other way round from the split page: Button13 empties
    // the fields and leaves the bar at 85, and entering the page again takes it to 0.
    void combinePageEntryAndReset() {
        ModalAnswers answers;
        Click(Form1, "Button5");
        QCOMPARE(Label("Label22")->text(), QStringLiteral("Insert Information !!!"));
        QCOMPARE(Label("Label22")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        answers.fileAnswers.push_back(Path(QStringLiteral("x.avi.001")));
        Click(Form1, "Button9");
        Bar("ProgressBar2")->setValue(85);
        Click(Form1, "Button13");
        for (const char* name : {"Edit5", "Edit6", "Edit10", "Edit11"}) {
            QVERIFY2(Field(name)->text().isEmpty(), name);
        }
        QCOMPARE(Bar("ProgressBar2")->value(), 85);
        Click(Form1, "Button11");
        Click(Form1, "Button5");
        QCOMPARE(Bar("ProgressBar2")->value(), 0);
        // The dialog offers the earlier choice; cancelled, it changes nothing.
        Click(Form1, "Button9");
        // The remembered choice outlives both the reset and the way out and back in, although the
        // fields are empty. Only request 1 is checked for it, since request 0 may offer what an
        // earlier case chose.
        QCOMPARE(answers.requests.at(1).fileName, Path(QStringLiteral("x.avi.001")));
        QVERIFY(Field("Edit11")->text().isEmpty());
        QCOMPARE(answers.requests.at(0).title, QStringLiteral("Choose location of first piece of file:"));
        QCOMPARE(answers.requests.at(0).filter, QStringLiteral("First piece (*.001);;All Files (*)"));
    }

    void joinsFromThePageAndReportsSuccessOnTheWelcomePage() {
        ModalAnswers answers;
        for (int number = 1; number <= 3; ++number) {
            // The pieces are 30 b's, 30 c's and 10 d's. Different letters make a wrong order show
            // up, which equal bytes would hide.
            WriteBytes(Path(QStringLiteral("movie.avi.00%1").arg(number)),
                       QByteArray(number < 3 ? 30 : 10, char('a' + number)));
        }
        Click(Form1, "Button5");
        // Two answers for two dialogs, taken in this order: the first piece for Button9, then the
        // output for Button10.
        answers.fileAnswers.push_back(Path(QStringLiteral("movie.avi.001")));
        answers.fileAnswers.push_back(Path(QStringLiteral("movie.avi")));
        Click(Form1, "Button9");
        Click(Form1, "Button10");
        Click(Form1, "Button12");

        QCOMPARE(ReadBytes(Path(QStringLiteral("movie.avi"))),
                 QByteArray(30, 'b') + QByteArray(30, 'c') + QByteArray(10, 'd'));
        QCOMPARE(answers.Texts(),
                 QStringList{QStringLiteral("All operations were succesfull!\n\n\"%1\", 70 bytes, was joined "
                                            "without a check: there was no checksum file to check it against.")
                                 .arg(Path(QStringLiteral("movie.avi")))});
        QVERIFY(answers.boxes.at(0).welcomeShown);
        QCOMPARE(answers.boxes.at(0).caption, QStringLiteral("Welcome"));
        QVERIFY(!answers.boxes.at(0).cursorOverridden);
        // The bar stays at 100 after a join, whereas the split page's bar is back at 0 after a
        // success.
        QCOMPARE(Bar("ProgressBar2")->value(), 100);
        QCOMPARE(Bar("ProgressBar2")->text(), QStringLiteral("100 %"));
        // isHidden looks at the control's own state. isVisible would be false for each of these
        // labels, because the welcome page is in front by now.
        QVERIFY(!Label("Label22")->isHidden());
        QVERIFY(!Label("Label21")->isHidden());
        QVERIFY(Label("Label20")->isHidden());
    }

    // Names in braces stand for full paths, which are known only once the row's folder exists. The
    // message for p.003 has no full stop because it ends in a quotation mark, after which the
    // error box adds none.
    void joinErrorsReachTheErrorBoxAndThePageStays_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message");
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "Cannot open file \"\". No such file or directory.";
        QTest::newRow("mistyped first piece") << "typo.001"
                                              << "thesis.txt"
                                              << "Cannot open file \"{typo.001}\". No such file or directory.";
        QTest::newRow("gap")
            << "p.001"
            << "out"
            << "Piece \"{p.002}\" is missing, but later pieces of the set exist; put it back before joining.";
        QTest::newRow("not the first piece")
            << "p.003"
            << "out"
            << "\"{p.003}\" is piece 3 of its set; choose the first piece, \"{p.001}\"";
        QTest::newRow("output is a piece")
            << "solo.001"
            << "solo.001"
            << "The output file \"{solo.001}\" is one of the pieces to join; choose another "
               "name for it.";
    }
    void joinErrorsReachTheErrorBoxAndThePageStays() {
        QFETCH(QString, first);
        QFETCH(QString, output);
        QFETCH(QString, message);
        ModalAnswers answers;
        // p.001 and p.003 without p.002 make a gap, solo.001 is a set of one piece, and thesis.txt
        // is an unrelated file that a join could overwrite.
        WriteBytes(Path(QStringLiteral("p.001")), "1");
        WriteBytes(Path(QStringLiteral("p.003")), "3");
        WriteBytes(Path(QStringLiteral("solo.001")), "s");
        WriteBytes(Path(QStringLiteral("thesis.txt")), "four years of work");
        // With the Yes queued, a row whose output exists gets past the question. The refusal must
        // then come from the join itself, not from a No.
        answers.questionAnswers.push_back(true); // to replace an output that exists
        Click(Form1, "Button5");
        // An empty name is passed on as it is, because Path would turn it into the path of the
        // folder.
        Field("Edit5")->setText(first.isEmpty() ? first : Path(first));
        Field("Edit6")->setText(output.isEmpty() ? output : Path(output));

        Click(Form1, "Button12");

        QString expected = message;
        for (const QString name : {"p.001", "p.002", "p.003", "solo.001", "typo.001"}) {
            expected.replace("{" + name + "}", Path(name));
        }
        QCOMPARE(answers.Texts(), QStringList{expected});
        QCOMPARE(answers.boxes.at(0).kind, BoxKind::Error);
        QCOMPARE(VisiblePage(), QStringLiteral("Panel5"));
        QCOMPARE(Bar("ProgressBar2")->value(), 0);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // isVisibleTo asks whether the label would show if Form1 did. "Please wait...." is gone
        // again, and the two labels it replaced are back.
        QVERIFY(!Label("Label20")->isVisibleTo(Form1));
        QVERIFY(Label("Label21")->isVisibleTo(Form1));
        QVERIFY(Label("Label22")->isVisibleTo(Form1));
        // Inputs and outputs are compared byte for byte: a refused join has changed neither a
        // piece nor the file it was told to replace.
        QCOMPARE(ReadBytes(Path(QStringLiteral("p.001"))), QByteArray("1"));
        QCOMPARE(ReadBytes(Path(QStringLiteral("solo.001"))), QByteArray("s"));
        QCOMPARE(ReadBytes(Path(QStringLiteral("thesis.txt"))), QByteArray("four years of work"));
    }

    // The first two rows stop the job. In the third, closing the window asks first and gets No, so
    // the split must run on to its end.
    void aLongSplitKeepsTheWindowAliveAndCanBeCancelled_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close, answered No") << "close, no";
    }
    void aLongSplitKeepsTheWindowAliveAndCanBeCancelled() {
        QFETCH(QString, how);
        ModalAnswers answers;
        // Escape reaches the window's keys only while it is the active window.
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        bool lockedWhileRunning = false;
        bool barInColour = false;
        QString runningText;
        QString afterwardsText;
        // This runs in the middle of the split. The findings go into variables and are checked
        // later, because a failing QVERIFY in here would leave only the lambda and not the case.
        const LongJob job = SplitLargeFile(answers, [&] {
            // During a job Button2 is the Cancel button, and after it the button reads "Reset"
            // again. The field and the start button are locked, so a second job cannot begin
            // inside the first.
            lockedWhileRunning = !Field("Edit2")->isEnabled() && !Find<QWidget>(Form1, "Button1")->isEnabled() &&
                                 Find<QPushButton>(Form1, "Button2")->text() == QStringLiteral("Cancel");
            // The page's lock leaves the bar as it is: its text is drawn enabled, not grey on grey.
            barInColour = Bar("ProgressBar1")->isEnabled();
            runningText = Bar("ProgressBar1")->text();
            if (how == QStringLiteral("button")) {
                Click(Form1, "Button2");
            } else if (how == QStringLiteral("escape")) {
                QTest::keyClick(Form1, Qt::Key_Escape);
            } else {
                // No answer is queued for the question this raises, so the hook says No and the
                // window stays open.
                Form1->close();
            }
            // Taken straight after the request, before the split has had a chance to react. It
            // shows what the user sees in between.
            afterwardsText = Bar("ProgressBar1")->text();
        });

        QVERIFY(job.acted);
        QVERIFY(lockedWhileRunning);
        QVERIFY(barInColour);
        // The percentage and the bytes done while it runs.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d+ %  \u00b7  .* of 1.0 GiB")).match(runningText).hasMatch(),
            qPrintable(runningText));
        QVERIFY2(job.timerTicks > 0, "the event loop ran during the split");
        QCOMPARE(Find<QPushButton>(Form1, "Button2")->text(), QStringLiteral("Reset"));
        QVERIFY(Field("Edit2")->isEnabled());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        if (how == QStringLiteral("close, no")) {
            QCOMPARE(answers.questions,
                     QStringList{QStringLiteral("A split or join is still running. Stop it and quit?")});
            QCOMPARE(answers.Headlines(), QStringList{QStringLiteral("All operations were succesfull!")});
            // After the No, the text stands as it was before the question: nothing was being
            // stopped.
            QCOMPARE(afterwardsText, runningText);
            // 1 GiB is exactly twice 512 MiB, and still a third piece is expected: an even
            // division leaves one more file after the pieces that hold the bytes.
            QCOMPARE(FilesInFolder(),
                     (QStringList{"big.bin", "big.bin.001", "big.bin.002", "big.bin.003", "big.bin.sha256"}));
            return;
        }
        // The user asked for the stop, so no box reports it. The page stays, and the pieces begun
        // are removed, which leaves the source alone in the folder.
        QVERIFY2(answers.boxes.empty(), qPrintable(answers.Texts().join('|')));
        QCOMPARE(VisiblePage(), QStringLiteral("Panel1"));
        QCOMPARE(FilesInFolder(), QStringList{QStringLiteral("big.bin")});
        // Stopping while the cancel takes effect, then back to 0 with a word.
        QCOMPARE(afterwardsText, QStringLiteral("Stopping..."));
        QCOMPARE(Bar("ProgressBar1")->value(), 0);
        QCOMPARE(Bar("ProgressBar1")->text(), QStringLiteral("Cancelled"));
    }

    void aCancelledJoinLeavesTheOutputAsItWas() {
        ModalAnswers answers;
        for (const char* piece : {"big.bin.001", "big.bin.002"}) {
            QFile file(Path(QString::fromLatin1(piece)));
            file.open(QIODevice::WriteOnly);
            // Two sparse pieces of 512 MiB make a join of 1 GiB, long enough for the bar to be
            // caught on the way.
            file.resize(qint64(512) << 20);
        }
        WriteBytes(Path(QStringLiteral("out")), "old");
        // Without this Yes the join would not start at all, since `out` exists.
        answers.questionAnswers.push_back(true);
        Click(Form1, "Button5");
        Field("Edit5")->setText(Path(QStringLiteral("big.bin.001")));
        Field("Edit6")->setText(Path(QStringLiteral("out")));
        bool acted = false;
        bool shownInColour = false;
        const auto watch = connect(Bar("ProgressBar2"), &QProgressBar::valueChanged, [&](int value) {
            // The bar stands at 10 once the output is open, so a higher value means that bytes are
            // being joined. Below 100 there is still something to cancel.
            if (!acted && value > 10 && value < 100) {
                acted = true;
                shownInColour = Bar("ProgressBar2")->isEnabled() && Label("Label20")->isVisible() &&
                                Label("Label20")->isEnabled() && !Field("Edit5")->isEnabled();
                Click(Form1, "Button13");
            }
        });

        Click(Form1, "Button12");
        // The lambda refers to variables of this case, and the bar outlives them.
        disconnect(watch);

        QVERIFY(acted);
        // The bar and "Please wait...." are drawn enabled while the rest of the page is locked.
        QVERIFY(shownInColour);
        QCOMPARE(answers.questions,
                 QStringList{QStringLiteral("The file \"%1\" already exists. Replace it?").arg(Path("out"))});
        QVERIFY(answers.boxes.empty());
        QCOMPARE(Bar("ProgressBar2")->value(), 0);
        QCOMPARE(Bar("ProgressBar2")->text(), QStringLiteral("Cancelled"));
        // The Yes allowed a replacement by a complete file. A join stopped half-way must leave the
        // old bytes in place, and the listing below shows no partial file beside them.
        QCOMPARE(ReadBytes(Path(QStringLiteral("out"))), QByteArray("old"));
        QCOMPARE(FilesInFolder(), (QStringList{"big.bin.001", "big.bin.002", "out"}));
        QCOMPARE(VisiblePage(), QStringLiteral("Panel5"));
    }

    void theWelcomePageGivesTheFocusToSplitWheneverItIsShown() {
        ModalAnswers answers;
        // Button6 is Exit. It is given the focus first, so that the later check proves the focus
        // was moved and had not simply stayed on Split.
        Find<QWidget>(Form1, "Button6")->setFocus();
        Click(Form1, "Button4");
        Click(Form1, "Button8");
        QCOMPARE(QApplication::focusWidget(), Find<QWidget>(Form1, "Button4"));

        // After a job, Enter on the welcome page starts a split again and never quits.
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("a.bin"), 10);
        Field("Edit2")->setText(QStringLiteral("4"));
        Click(Form1, "Button1");
        QCOMPARE(VisiblePage(), QStringLiteral("Panel3"));
        QCOMPARE(QApplication::focusWidget(), Find<QWidget>(Form1, "Button4"));
        // The key goes to whichever control has the focus. On Split it opens the split page, where
        // on Exit it would end the program.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(VisiblePage(), QStringLiteral("Panel1"));
    }

    void theJoinsBarShowsTheShareOfBytesJoined() {
        ModalAnswers answers;
        for (const char* piece : {"mid.bin.001", "mid.bin.002"}) {
            QFile file(Path(QString::fromLatin1(piece)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Two pieces of 96 MiB, 192 MiB together: enough for several steps of the bar, without
            // the size of the cancel cases.
            QVERIFY(file.resize(qint64(96) << 20));
        }
        Click(Form1, "Button5");
        Field("Edit5")->setText(Path(QStringLiteral("mid.bin.001")));
        Field("Edit6")->setText(Path(QStringLiteral("mid.bin")));
        QList<int> shown;
        const auto watch =
            connect(Bar("ProgressBar2"), &QProgressBar::valueChanged, [&](int value) { shown << value; });
        Click(Form1, "Button12");
        disconnect(watch);

        QCOMPARE(answers.Headlines(), QStringList{QStringLiteral("All operations were succesfull!")});
        // 10 once the output is open, then on by the share of bytes joined, never back, 100 at the end;
        // not the 85 a piece's start used to show.
        QVERIFY2(shown.size() >= 4, qPrintable(QString::number(shown.size())));
        QCOMPARE(shown.front(), 10);
        QCOMPARE(shown.back(), 100);
        // With less_equal a value counts as out of order when it is equal to or below the one
        // before, so 10, 10 fails just as 10, 9 does.
        QVERIFY(std::is_sorted(shown.cbegin(), shown.cend(), std::less_equal<int>())); // strictly rising
        // The first step after 10 has to be a modest one: a jump straight to 85 would be a fixed
        // mark, not a share of bytes.
        QVERIFY2(shown.at(1) < 85, qPrintable(QString::number(shown.at(1))));
    }

    void aSplitOverAnExistingSetAsksFirst_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void aSplitOverAnExistingSetAsksFirst() {
        QFETCH(bool, yes);
        ModalAnswers answers;
        // A single old piece is enough to count as an existing set. Its text differs from the new
        // bytes, so the file shows which answer was followed.
        WriteBytes(Path(QStringLiteral("a.bin.001")), "old piece");
        answers.questionAnswers.push_back(yes);
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("a.bin"), 10);
        Field("Edit2")->setText(QStringLiteral("100"));
        Click(Form1, "Button1");

        QCOMPARE(answers.questions, QStringList{QStringLiteral("Pieces of \"a.bin\" already exist in \"%1\" "
                                                               "(a.bin.001 and on). Replace them?")
                                                    .arg(folder->path())});
        QCOMPARE(ReadBytes(Path(QStringLiteral("a.bin.001"))),
                 yes ? QByteArray(10, 'q') : QByteArray("old piece"));
        // After a No there is no box, and the page stays so that another name can be typed. After
        // a Yes there is the result box on the welcome page.
        QCOMPARE(answers.boxes.size(), yes ? std::size_t{1} : std::size_t{0});
        QCOMPARE(VisiblePage(), yes ? QStringLiteral("Panel3") : QStringLiteral("Panel1"));
    }

    // A path typed over a chosen one, then Enter: the pieces bear the typed file's name and hold its bytes.
    void aTypedStepOnePathIsReadBeforeTheSplit() {
        ModalAnswers answers;
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("film.avi"), 5000);
        WriteBytes(Path(QStringLiteral("other.bin")), QByteArray(1200, 'o'));
        Field("Edit2")->setText(QStringLiteral("1000"));
        Field("Edit1")->setText(Path(QStringLiteral("other.bin")));
        // Return leaves the caret in Edit1, so no loss of focus makes the page read the new path.
        // Starting the split has to do that itself.
        QTest::keyClick(Field("Edit1"), Qt::Key_Return);
        QCOMPARE(answers.Headlines(), QStringList{QStringLiteral("All operations were succesfull!")});
        // 1200 bytes divided by 1024 is 1.17, shown as 1.2 KiB. At this size the exact count
        // follows in brackets, while 1000 bytes is shown without a unit.
        QVERIFY2(answers.Texts().value(0).contains(QStringLiteral("\"other.bin\", 1.2 KiB (1200 bytes)")),
                 qPrintable(answers.Texts().value(0)));
        QCOMPARE(ReadBytes(Path(QStringLiteral("other.bin.001"))), QByteArray(1000, 'o'));
        QVERIFY(!QFile::exists(Path(QStringLiteral("film.avi.001"))));
    }

    // The default share rebuilds any one piece, and says so beside the box; a window of its own,
    // so that no share chosen by another case stands.
    void theRecoveryShareOffersToRebuildAnyOnePiece() {
        ModalAnswers answers;
        // Not Form1, whose share other cases have set by hand: the automatic adjustment can be
        // seen only where the user has not chosen yet.
        TForm1 main;
        auto* share = Find<QSpinBox>(&main, "SpinEdit1");
        QLabel* reach = Find<QLabel>(&main, "RecoveryReach");
        Click(&main, "Button4");
        QCOMPARE(share->text(), QStringLiteral("10 %"));
        WriteBytes(Path(QStringLiteral("holiday.avi")), QByteArray(1000, 'q'));
        answers.fileAnswers.push_back(Path(QStringLiteral("holiday.avi")));
        Click(&main, "Button3");
        QTest::keyClicks(Find<QLineEdit>(&main, "Edit2"), QStringLiteral("200"));
        // One piece of 200 out of 1000 bytes is a fifth, so the share of 10 % is raised to 20 %.
        // At 40 % the recovery data covers two such pieces.
        QCOMPARE(share->text(), QStringLiteral("20 %"));
        QCOMPARE(reach->text(), QStringLiteral("rebuilds any 1 piece"));
        share->setValue(40);
        QCOMPARE(reach->text(), QStringLiteral("rebuilds any 2 pieces"));
        Click(&main, "Button4");
        // A share set by hand survives a new entry to the page and is not put back to the default.
        QCOMPARE(share->text(), QStringLiteral("40 %"));
    }

    // "=5", the preview's own notation, asks for five pieces; the preview shows their size.
    void aCountTypedInTheSizeFieldCutsThatManyPieces() {
        ModalAnswers answers;
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("holiday.avi"), 1000);
        QTest::keyClicks(Field("Edit2"), QStringLiteral("=5"));
        // 1000 divided by 5 is 200, but an even division would leave one more file after the
        // fifth. One byte more per piece gives exactly five: four of 201 make 804, and the last
        // holds 196.
        QCOMPARE(Label("PieceCount")->text(), QStringLiteral("= 5 pieces of 201 bytes"));

        Click(Form1, "Button1");

        QCOMPARE(answers.Headlines(), QStringList{QStringLiteral("All operations were succesfull!")});
        for (const char* piece : {"holiday.avi.001", "holiday.avi.002", "holiday.avi.003", "holiday.avi.004"}) {
            QCOMPARE(QFileInfo(Path(QString::fromLatin1(piece))).size(), 201);
        }
        QCOMPARE(QFileInfo(Path(QStringLiteral("holiday.avi.005"))).size(), 196);
        // The check for a sixth file is what tells 201 from 200.
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("holiday.avi.006"))));
    }

    // A 5 GiB film in DVD-sized pieces onto a stick that says it is FAT32 (none can be mounted
    // here): the error box says so before any piece exists.
    void aFolderOnFat32RefusesPiecesOverFourGibibytesBeforeWriting() {
        // Held in a local for the whole case, so that both the preview and the start of the split
        // see a FAT32 folder, whatever disk the temporary folder is on.
        const fendrel::VolumeQueryOverride fat32([](const std::string&) {
            return fendrel::VolumeFacts{"FAT32", std::int64_t{1} << 40};
        });
        ModalAnswers answers;
        QFile source(Path(QStringLiteral("film.mkv")));
        QVERIFY(source.open(QIODevice::WriteOnly));
        // 5368709120 bytes. Pieces of 4700372992 would leave 668336128 for the second, so it is
        // the first that goes past FAT32's largest file of 4294967295.
        QVERIFY(source.resize(qint64(5) << 30));
        source.close();
        Click(Form1, "Button4");
        answers.fileAnswers.push_back(source.fileName());
        Click(Form1, "Button3");
        Field("Edit2")->setText(QStringLiteral("4700372992"));
        // The preview only counts pieces. It does not refuse the size, so the refusal has to come
        // from the click.
        QCOMPARE(Label("PieceCount")->text(), QStringLiteral("= 2 pieces"));

        Click(Form1, "Button1");

        QCOMPARE(answers.Texts(),
                 QStringList{QStringLiteral("The folder \"%1\" cannot take files of 4700372992 bytes: FAT32 holds "
                                            "files up to 4294967295 bytes: choose that size or less.")
                                 .arg(folder->path())});
        QCOMPARE(answers.boxes.at(0).kind, BoxKind::Error);
        QCOMPARE(VisiblePage(), QStringLiteral("Panel1"));
        // Nothing but the source: the limit is found before a piece is created, not when a write
        // fails after 4 GiB.
        QCOMPARE(FilesInFolder(), QStringList{QStringLiteral("film.mkv")});
    }

    void stepOneOffersTheNameAndTheFolderAndCountsThePieces() {
        ModalAnswers answers;
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("holiday.avi"), 1000);
        QCOMPARE(Field("Edit4")->text(), QStringLiteral("holiday"));
        QCOMPARE(Field("Edit3")->text(), folder->path());
        QVERIFY(Label("PieceCount")->text().isEmpty());
        QTest::keyClicks(Field("Edit2"), QStringLiteral("300"));
        // 1000 divided by 300 is 3.3, rounded up to 4. One more 0 makes the size 3000, and a
        // single piece is enough. The label follows each key.
        QCOMPARE(Label("PieceCount")->text(), QStringLiteral("= 4 pieces"));
        QTest::keyClicks(Field("Edit2"), QStringLiteral("0"));
        QCOMPARE(Label("PieceCount")->text(), QStringLiteral("= 1 piece"));

        // What the user typed stays; another file changes only the defaults.
        Field("Edit4")->setText(QStringLiteral("mine"));
        QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("sub")));
        WriteBytes(Path(QStringLiteral("sub/other.mkv")), "abc");
        answers.fileAnswers.push_back(Path(QStringLiteral("sub/other.mkv")));
        Click(Form1, "Button3");
        QCOMPARE(Field("Edit4")->text(), QStringLiteral("mine"));
        // Name and folder are judged separately: the name was changed and stays, while the folder
        // was still the offered one and follows the new file.
        QCOMPARE(Field("Edit3")->text(), Path(QStringLiteral("sub")));
        Field("Edit3")->setText(QStringLiteral("/typed"));
        answers.fileAnswers.push_back(Path(QStringLiteral("holiday.avi")));
        Click(Form1, "Button3");
        // Now the folder has been changed too, and a further choice leaves it alone.
        QCOMPARE(Field("Edit3")->text(), QStringLiteral("/typed"));
    }

    void aTypedFirstPieceIsReadLikeAChosenOne_data() {
        QTest::addColumn<bool>("enter");
        QTest::newRow("field left") << false;
        QTest::newRow("Enter") << true;
    }
    void aTypedFirstPieceIsReadLikeAChosenOne() {
        QFETCH(bool, enter);
        ModalAnswers answers;
        WriteBytes(Path(QStringLiteral("clip.mpeg.001")), "12345");
        // The Tab row depends on real focus changes, which need an active window.
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Click(Form1, "Button5");
        Field("Edit5")->setFocus();
        QTest::keyClicks(Field("Edit5"), Path(QStringLiteral("clip.mpeg.001")));
        // Tab just leaves the field, which reads the path and fills the others. Return has to read
        // it and then join at once.
        QTest::keyClick(Field("Edit5"), enter ? Qt::Key_Return : Qt::Key_Tab);

        if (enter) {
            // Edit6 was not filled by the user, so this file shows that the output was derived
            // before the join began.
            QCOMPARE(ReadBytes(Path(QStringLiteral("clip.mpeg"))), QByteArray("12345"));
            QCOMPARE(answers.Headlines(), QStringList{QStringLiteral("All operations were succesfull!")});
            return;
        }
        QVERIFY(answers.boxes.empty());
        QCOMPARE(Field("Edit10")->text(), QStringLiteral("mpeg"));
        QCOMPARE(Field("Edit11")->text(), QStringLiteral("clip.mpeg"));
        QCOMPARE(Field("Edit6")->text(), Path(QStringLiteral("clip.mpeg")));
        QCOMPARE(Label("Label22")->text(), QStringLiteral("Ready to begin !!!"));
    }

    void aJoinTellsTheChecksumFileThatProvedIt() {
        ModalAnswers answers;
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("holiday.avi"), 1000);
        Field("Edit2")->setText(QStringLiteral("300"));
        Click(Form1, "Button1");
        // Removed for two reasons: the join then asks no question about replacing it, and the file
        // read below must have been made by the join.
        QVERIFY(QFile::remove(Path(QStringLiteral("holiday.avi"))));
        Click(Form1, "Button5");
        answers.fileAnswers.push_back(Path(QStringLiteral("holiday.avi.001")));
        Click(Form1, "Button9");
        Click(Form1, "Button12");

        QCOMPARE(ReadBytes(Path(QStringLiteral("holiday.avi"))), QByteArray(1000, 'q'));
        QCOMPARE(answers.Texts().value(1),
                 QStringLiteral("All operations were succesfull!\n\n\"%1\", 1000 bytes, was joined and checked "
                                "against holiday.avi.sha256.")
                     .arg(Path(QStringLiteral("holiday.avi"))));
    }

    // Two outcomes of asking the system for a file manager: it answers, or it does not and the
    // user has to be told.
    void theResultBoxOpensTheFolder_data() {
        QTest::addColumn<bool>("fileManagerAnswers");
        QTest::newRow("shown") << true;
        QTest::newRow("no file manager") << false;
    }
    void theResultBoxOpensTheFolder() {
        QFETCH(bool, fileManagerAnswers);
        ModalAnswers answers;
        // Done after ModalAnswers is made, whose constructor sets this hook. File dialogs and
        // questions are still answered by it.
        fendrel::ui::SetBoxHook(nullptr); // the real box, clicked as a user would
        QStringList opened;
        fendrel::ui::SetFolderOpenerHook([&](const QString& folderShown) {
            opened << folderShown;
            return fileManagerAnswers;
        });
        QStringList afterwards;
        QString boxText;
        // Answered once it is open; the split runs the event loop before it, too.
        QTimer answering;
        // Tries every 10 ms until a message box is the active modal window, because the click that
        // opens the box does not return and cannot be followed by a line that answers it.
        connect(&answering, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            // Stopped first, since clicking and any further box run events, and the timer would
            // then act on the same box twice.
            answering.stop();
            boxText = box->text();
            QCOMPARE(box->windowTitle(), QStringLiteral("Quillmoor Fendrel"));
            // From here on boxes are collected again. A real second box, saying that the folder
            // could not be shown, would wait for a click that nothing gives.
            fendrel::ui::SetBoxHook([&](BoxKind, const QString& text) { afterwards << text; });
            QTest::mouseClick(Find<QPushButton>(box, "OpenFolder"), Qt::LeftButton);
        });
        answering.start(10);
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("holiday.avi"), 10);
        Field("Edit2")->setText(QStringLiteral("4"));
        Click(Form1, "Button1");
        // The hook refers to `opened`, a variable of this case, so it is taken out before the case
        // ends.
        fendrel::ui::SetFolderOpenerHook(nullptr);

        QVERIFY(boxText.startsWith(QStringLiteral("All operations were succesfull!\n\n")));
        QCOMPARE(opened.size(), 1);
        // Compared in canonical form, because the temporary folder may be reached through a
        // symbolic link and the same place can then have two spellings.
        QCOMPARE(QDir(opened.value(0)).canonicalPath(), QDir(folder->path()).canonicalPath());
        // A folder that could not be shown is said so, naming it.
        QCOMPARE(afterwards, fileManagerAnswers
                                 ? QStringList()
                                 : QStringList{QStringLiteral("The folder \"%1\" could not be shown: "
                                                              "no file manager answered.")
                                                   .arg(opened.value(0))});
    }

    // Each box opens over the window the user works in, centred on it, and belongs to it, so that
    // it stays in front of it: the main window, or the standard sizes window for its own message.
    void aBoxOpensOverTheWindowItComesFrom_data() {
        // Each row is one way to a real box: a refused drop, the question about an existing set,
        // and the message of the sizes window.
        QTest::addColumn<QString>("box");
        QTest::newRow("a message") << "message";
        QTest::newRow("a question") << "question";
        QTest::newRow("the sizes window's message") << "sizes";
    }
    void aBoxOpensOverTheWindowItComesFrom() {
        QFETCH(QString, box);
        ModalAnswers answers;
        // Real boxes are needed here, because the hooks would leave no window whose parent and
        // position could be measured. The file dialog hook stays in use for ChooseSource.
        fendrel::ui::SetBoxHook(nullptr);
        fendrel::ui::SetQuestionHook(nullptr);
        QWidget* owner = box == QStringLiteral("sizes") ? static_cast<QWidget*>(Form4) : Form1;
        QWidget* opensOver = nullptr;
        QRect opened;
        QTimer answering;
        connect(&answering, &QTimer::timeout, [&] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (shown == nullptr) {
                return;
            }
            answering.stop();
            // Parent and frame are read while the box is still open, since it may be destroyed as
            // soon as it has been answered.
            opensOver = shown->parentWidget();
            opened = shown->frameGeometry();
            // One answer that closes a message and a question alike. For the question it means No,
            // so the old piece stays and no split starts.
            shown->done(QMessageBox::No);
        });
        answering.start(10);
        if (box == QStringLiteral("message")) {
            // Two files at once are refused with a message, which makes this the shortest way to a
            // plain box over the main window.
            QVERIFY(DropFiles(Find<QWidget>(Form1, "Memo1"), {QUrl::fromLocalFile(Path(QStringLiteral("a"))),
                                                              QUrl::fromLocalFile(Path(QStringLiteral("b")))}));
        } else if (box == QStringLiteral("question")) {
            WriteBytes(Path(QStringLiteral("a.bin.001")), "old piece");
            Click(Form1, "Button4");
            ChooseSource(answers, QStringLiteral("a.bin"), 10);
            Field("Edit2")->setText(QStringLiteral("100"));
            Click(Form1, "Button1");
        } else {
            Click(Form1, "Button4");
            ChooseSource(answers, QStringLiteral("a.bin"), 10);
            Click(Form1, "Button16");
            QTRY_COMPARE(QApplication::activeWindow(), Form4);
            // With no row selected, Button1 of the sizes window has nothing to hand over and shows
            // its message.
            Find<QTreeWidget>(Form4, "ListView1")->clearSelection();
            Click(Form4, "Button1");
            Form4->hide();
        }
        QCOMPARE(opensOver, owner);
        const QPoint offCentre = opened.center() - owner->frameGeometry().center();
        // Two pixels of tolerance, because halving odd and even sizes rounds the two centres
        // differently.
        QVERIFY2(std::abs(offCentre.x()) <= 2 && std::abs(offCentre.y()) <= 2,
                 qPrintable(QStringLiteral("%1,%2 off the centre").arg(offCentre.x()).arg(offCentre.y())));
    }

    // The folder chooser and the sizes window stay in front of the main window when it is clicked:
    // the window system knows them as its own.
    void theFolderAndSizesWindowsBelongToTheMainWindow() {
        for (QWidget* window : {static_cast<QWidget*>(Form2), static_cast<QWidget*>(Form4)}) {
            fendrel::ui::ShowModeless(window);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // The widget's parent is Qt's view of the relation, the transient parent is what the
            // window system is told. The latter keeps the window in front, and it can be read only
            // after the native window exists.
            QCOMPARE(window->parentWidget(), Form1);
            QCOMPARE(window->windowHandle()->transientParent(), Form1->windowHandle());
            window->hide();
        }
    }

    void underADarkPaletteEveryTextStandsOutFromItsBackground_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("welcome") << QByteArray("Button8");
        QTest::newRow("split") << QByteArray("Button4");
        QTest::newRow("combine") << QByteArray("Button5");
        QTest::newRow("about") << QByteArray("Form3");
    }
    // A dark desktop gives its palette before any window is made: these windows are made under it.
    void underADarkPaletteEveryTextStandsOutFromItsBackground() {
        QFETCH(QByteArray, page);
        ModalAnswers answers;
        const QPalette desktop = QApplication::palette();
        QApplication::setPalette(DarkDesktopPalette());
        // Declared before the two windows and so run after they are destroyed: the desktop's
        // palette returns once nothing made under the dark one is left.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
        TForm1 main;
        // Made after its parent, so it is destroyed first and leaves the parent's list of
        // children. The other way round, `main` would try to delete an object on the stack.
        TForm3 about(&main);
        QWidget* window = &main;
        if (page == "Form3") {
            window = &about;
        } else {
            Click(&main, page.constData());
            if (page == "Button4") {
                // The fields are filled before the picture is taken, because controls without text
                // are skipped below and their colours would go unchecked.
                WriteBytes(Path(QStringLiteral("holiday.avi")), "abc");
                answers.fileAnswers.push_back(Path(QStringLiteral("holiday.avi")));
                Click(&main, "Button3");
                Find<QLineEdit>(&main, "Edit2")->setText(QStringLiteral("1"));
            } else if (page == "Button5") {
                answers.fileAnswers.push_back(Path(QStringLiteral("holiday.avi.001")));
                Click(&main, "Button9");
            }
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QImage shown = window->grab().toImage();
        QStringList unreadable;
        int checked = 0;
        // Searches at every depth, then sorts out by type. A control that is none of the four
        // kinds gets an empty text and is skipped, as are those on pages not shown.
        for (QWidget* control : window->findChildren<QWidget*>()) {
            auto* label = qobject_cast<QLabel*>(control);
            auto* field = qobject_cast<QLineEdit*>(control);
            auto* button = qobject_cast<QAbstractButton*>(control); // check boxes too
            auto* group = qobject_cast<QGroupBox*>(control);
            const QString text = label    ? label->text()
                                 : field  ? field->text()
                                 : button ? button->text()
                                 : group  ? group->title()
                                          : QString();
            if (text.isEmpty() || !control->isVisible()) {
                continue;
            }
            // The area measured must hold the text and little else. Frames and indicators contrast
            // with their surroundings too, and would make an unreadable text look fine.
            QRect area = control->rect();
            if (group != nullptr) { // the title, above the frame's top line
                area =
                    QRect(8, 0, group->fontMetrics().horizontalAdvance(text) + 4, group->fontMetrics().height());
            }
            if (auto* box = qobject_cast<QCheckBox*>(control)) { // the text, beside the indicator
                QStyleOptionButton option;
                option.initFrom(box);
                area = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            }
            // Moved from the control's coordinates into those of the picture, then cut to its
            // edges, because TextContrast reads each pixel of the area and must not go outside the
            // image.
            area = QRect(control->mapTo(window, area.topLeft()), area.size()).intersected(shown.rect());
            ++checked;
            // On a scale of 255 grey levels. Black text on the dark window colour of 45 differs by
            // just 45 and is reported, while the light 235 on it differs by 190.
            if (TextContrast(shown, area) < 80) {
                unreadable << control->objectName();
            }
        }
        // Keeps the case from passing because it found nothing to look at.
        QVERIFY(checked >= 6);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(' ')));
    }

    // The tick of "Add recovery data" is drawn in the page's own pair, black on white, not in
    // the page's black on the desktop's dark field colour.
    void underADarkPaletteTheRecoveryTickShows() {
        ModalAnswers answers;
        const QPalette desktop = QApplication::palette();
        QApplication::setPalette(DarkDesktopPalette());
        const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
        TForm1 main;
        Click(&main, "Button4");
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto* box = Find<QCheckBox>(&main, "CheckBox1");
        // The style gives the indicator's rectangle, so the pictures hold the little square and
        // not the text beside it.
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        // Taken before and after ticking. Frame and fill are equal in both pictures and cancel
        // out, so what differs is the tick itself.
        const QImage clear = box->grab(indicator).toImage();
        box->setChecked(true);
        const QImage ticked = box->grab(indicator).toImage();
        int tickContrast = 0;
        for (int y = 0; y < clear.height(); ++y) {
            for (int x = 0; x < clear.width(); ++x) {
                tickContrast =
                    std::max(tickContrast, std::abs(qGray(ticked.pixel(x, y)) - qGray(clear.pixel(x, y))));
            }
        }
        // A black tick on the dark field colour of 30 would reach a difference of about 30. On
        // white it comes near 255.
        QVERIFY2(tickContrast >= 80, qPrintable(QString::number(tickContrast)));
    }

    // On the welcome page the file's name decides where it goes: a name ending in a piece number
    // opens the combine page, another one the split page.
    void aDroppedFileActsAsIfChosen_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QString>("shownPage");
        QTest::newRow("on the split page's field") << QByteArray("Button4") << "holiday.avi"
                                                   << "Panel1";
        QTest::newRow("on the welcome page") << QByteArray("Button8") << "holiday.avi"
                                             << "Panel1";
        QTest::newRow("a piece on the welcome page") << QByteArray("Button8") << "holiday.avi.001"
                                                     << "Panel5";
        QTest::newRow("on the combine page") << QByteArray("Button5") << "holiday.avi.001"
                                             << "Panel5";
    }
    void aDroppedFileActsAsIfChosen() {
        QFETCH(QByteArray, page);
        QFETCH(QString, dropped);
        QFETCH(QString, shownPage);
        ModalAnswers answers;
        WriteBytes(Path(dropped), QByteArray(50, 'q'));
        Click(Form1, page.constData());
        // A control on the page being shown: the source field, the first piece's field, or the
        // welcome page's memo.
        const char* target = page == "Button4" ? "Edit1" : page == "Button5" ? "Edit5" : "Memo1";
        QVERIFY(DropFiles(Find<QWidget>(Form1, target), {QUrl::fromLocalFile(Path(dropped))}));

        // No dialog was answered either, so the fields checked below were filled by the drop
        // alone.
        QVERIFY(answers.boxes.empty());
        QCOMPARE(VisiblePage(), shownPage);
        if (shownPage == QStringLiteral("Panel1")) {
            QCOMPARE(Field("Edit1")->text(), Path(dropped));
            // 50 is the size of the file just written. Together with the name and the unlocked
            // size field it shows that the drop went through the whole of Step 1, not just into
            // the path field.
            QCOMPARE(Field("Edit12")->text(), QStringLiteral("50"));
            QCOMPARE(Field("Edit4")->text(), QStringLiteral("holiday"));
            QVERIFY(Field("Edit2")->isEnabled());
        } else {
            QCOMPARE(Field("Edit5")->text(), Path(dropped));
            QCOMPARE(Field("Edit11")->text(), QStringLiteral("holiday.avi"));
            QCOMPARE(Field("Edit6")->text(), Path(QStringLiteral("holiday.avi")));
        }
    }

    // `fendrel FILE`: the window as start-up leaves it, with the files named on the command line.
    void filesNamedAtStartUpOpenTheirPage_data() {
        // The names are relative to the row's folder, which the case adds, because the folder does
        // not exist yet when the table is filled.
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QString>("shownPage");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("none") << QStringList{} << "Panel3" << QStringList{};
        QTest::newRow("a piece") << QStringList{"holiday.avi.001"} << "Panel5" << QStringList{};
        QTest::newRow("a file") << QStringList{"holiday.avi"} << "Panel1" << QStringList{};
        QTest::newRow("a missing file") << QStringList{"gone.bin"} << "Panel1" << QStringList{"File not found."};
        QTest::newRow("two files") << QStringList{"holiday.avi", "holiday.avi.001"} << "Panel3"
                                   << QStringList{"2 files were dropped; drop one file at a time, to split it or "
                                                  "to join the set it begins."};
    }
    void filesNamedAtStartUpOpenTheirPage() {
        QFETCH(QStringList, named);
        QFETCH(QString, shownPage);
        QFETCH(QStringList, messages);
        ModalAnswers answers;
        WriteBytes(Path(QStringLiteral("holiday.avi")), QByteArray(50, 'q'));
        WriteBytes(Path(QStringLiteral("holiday.avi.001")), QByteArray(20, 'q'));
        std::vector<std::string> paths;
        for (const QString& name : named) {
            paths.push_back(Path(name).toStdString());
        }
        // Called directly, as no command line can be given to a program that is already running.
        // init has put the window on the welcome page before it.
        Form1->OpenNamedFiles(paths);

        QCOMPARE(answers.Texts(), messages);
        QCOMPARE(VisiblePage(), shownPage);
        if (shownPage == QStringLiteral("Panel1")) {
            QCOMPARE(Form1->windowTitle(), QStringLiteral("Action:Split file"));
        }
        // The missing file opens the split page too, but with a message, so its fields are not
        // expected to be filled.
        if (shownPage == QStringLiteral("Panel1") && messages.isEmpty()) {
            QCOMPARE(Field("Edit1")->text(), Path(named.front()));
            QCOMPARE(Field("Edit8")->text(), QStringLiteral(".avi"));
            QCOMPARE(Field("Edit12")->text(), QStringLiteral("50"));
            QCOMPARE(Field("Edit4")->text(), QStringLiteral("holiday"));
            QCOMPARE(Field("Edit3")->text(), folder->path());
            QVERIFY(Find<QWidget>(Form1, "GroupBox2")->isEnabled());
        }
        // A single named piece is enough for a join to start: the output is derived and the label
        // says ready, without a further step by the user.
        if (shownPage == QStringLiteral("Panel5")) {
            QCOMPARE(Form1->windowTitle(), QStringLiteral("Action:Combine files"));
            QCOMPARE(Field("Edit5")->text(), Path(named.front()));
            QCOMPARE(Field("Edit11")->text(), QStringLiteral("holiday.avi"));
            QCOMPARE(Field("Edit6")->text(), Path(QStringLiteral("holiday.avi")));
            QCOMPARE(Label("Label22")->text(), QStringLiteral("Ready to begin !!!"));
        }
        if (shownPage == QStringLiteral("Panel3")) {
            QCOMPARE(Form1->windowTitle(), QStringLiteral("Welcome"));
        }
    }

    // The empty name stands for the folder itself. A missing file passes as a single dropped file
    // and fails only when Step 1 reads it, hence the different message.
    void droppingSeveralFilesAFolderOrAMissingFileChangesNothing_data() {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QString>("message");
        QTest::newRow("two files") << QStringList{"a.bin", "b.bin"}
                                   << "2 files were dropped; drop one file at a time, to split it or to join the "
                                      "set it begins.";
        QTest::newRow("a folder") << QStringList{""} << "\"{folder}\" is a folder; drop one file of it instead.";
        QTest::newRow("a missing file") << QStringList{"gone.bin"} << "File not found.";
    }
    void droppingSeveralFilesAFolderOrAMissingFileChangesNothing() {
        QFETCH(QStringList, dropped);
        QFETCH(QString, message);
        ModalAnswers answers;
        WriteBytes(Path(QStringLiteral("a.bin")), "a");
        WriteBytes(Path(QStringLiteral("b.bin")), "b");
        Click(Form1, "Button4");
        Field("Edit1")->setText(QStringLiteral("typed"));
        QList<QUrl> urls;
        for (const QString& name : dropped) {
            urls << QUrl::fromLocalFile(name.isEmpty() ? folder->path() : Path(name));
        }
        // Dropped on the folder field, which shows that a drop is judged the same away from the
        // source field. True means that the drop was taken by the window, even though the files
        // were then refused.
        QVERIFY(DropFiles(Field("Edit3"), urls));

        QCOMPARE(answers.Texts(), QStringList{QString(message).replace("{folder}", folder->path())});
        // The text typed beforehand is still there, so the refusal came before any field was
        // changed.
        QCOMPARE(Field("Edit1")->text(), QStringLiteral("typed"));
        QCOMPARE(VisiblePage(), QStringLiteral("Panel1"));
    }

    void aFileThatIsNoPieceDroppedOnTheCombinePageIsRefusedByName() {
        ModalAnswers answers;
        WriteBytes(Path(QStringLiteral("holiday.avi")), "film");
        Click(Form1, "Button5");
        Field("Edit5")->setText(QStringLiteral("typed"));
        // On the welcome page this file would be a source to split. On the combine page it is
        // refused, and neither the first piece nor the output changes.
        QVERIFY(DropFiles(Field("Edit5"), {QUrl::fromLocalFile(Path(QStringLiteral("holiday.avi")))}));

        QCOMPARE(answers.Texts(), QStringList{QStringLiteral("\"%1\" is not a piece: a piece's name ends in its "
                                                             "number (.001, .002, ...). Drop the first piece of a "
                                                             "set to join it.")
                                                  .arg(Path(QStringLiteral("holiday.avi")))});
        QCOMPARE(Field("Edit5")->text(), QStringLiteral("typed"));
        QCOMPARE(Field("Edit6")->text(), QString());
        QCOMPARE(VisiblePage(), QStringLiteral("Panel5"));
    }

    void theWindowOpensOnItsScreen() {
        const QRect screen = Form1->screen()->availableGeometry();
        // Measured with the frame, and against the part of the screen left free by panels, so the
        // title bar can be reached.
        QVERIFY2(screen.contains(Form1->frameGeometry()),
                 qPrintable(QStringLiteral("screen %1,%2 %3x%4; window at %5,%6")
                                .arg(screen.x())
                                .arg(screen.y())
                                .arg(screen.width())
                                .arg(screen.height())
                                .arg(Form1->x())
                                .arg(Form1->y())));
        // Where the window fits, the designed place holds.
        if (screen.contains(QRect(QPoint(314, 189), Form2->frameGeometry().size()))) {
            QCOMPARE(Form2->pos(), QPoint(314, 189));
        }
    }

    // A window whose client area fits above the screen's bottom, but not with its frame: placed
    // by the frame once the frame is known, which happens only as the window is shown.
    void aWindowIsPlacedByItsFrameOnceTheFrameIsKnown() {
        const QRect screen = Form1->screen()->availableGeometry();
        QWidget window;
        window.setFixedSize(200, 100);
        // bottom() is the last row inside the screen, hence the 1. On a screen of rows 0 to 1023
        // the top is 924, and the 100 rows of the client area end exactly at 1023. A frame of any
        // height then goes over the edge.
        const QPoint designed(screen.left() + 10, screen.bottom() + 1 - 100);
        fendrel::ui::PlaceOnItsScreen(&window, designed);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Checks the condition the case depends on: without a frame the window would fit from the
        // start, and nothing would be tested.
        QVERIFY2(window.frameGeometry().size() != window.size(), "the platform draws no frame");
        // Tried for a while, because the window is moved after it has been shown and its frame
        // reported.
        QTRY_VERIFY2(screen.contains(window.frameGeometry()),
                     qPrintable(QStringLiteral("frame at %1,%2 %3x%4")
                                    .arg(window.frameGeometry().x())
                                    .arg(window.frameGeometry().y())
                                    .arg(window.frameGeometry().width())
                                    .arg(window.frameGeometry().height())));
        // Only the height was short of room, so the window must not have moved sideways.
        QCOMPARE(window.frameGeometry().left(), designed.x());
    }

    // Last: these end the event loop. exec() returns 0 only if the action ended it, 1 on the guard.
    void closingDuringAJobAndAnsweringYesStopsItAndEndsTheProgram() {
        ModalAnswers answers;
        // The Yes to the question whether to stop the running job and quit. Without it the hook
        // would say No and the loop would run until the guard ends it.
        answers.questionAnswers.push_back(true);
        LongJob job;
        // Queued so that it starts inside exec() below, because an exit requested before the loop
        // runs would have no effect on it. The split then runs its own events within that loop.
        QTimer::singleShot(0, [&] { job = SplitLargeFile(answers, [] { Form1->close(); }); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        // A minute at most: if closing does not end the loop, the guard does, and the 1 fails the
        // comparison instead of hanging the run.
        guard.start(60000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(job.acted);
        // Quitting cleans up like Cancel does: the pieces begun are removed before the program
        // ends, and no result box delays it.
        QCOMPARE(FilesInFolder(), QStringList{QStringLiteral("big.bin")});
        QVERIFY(answers.boxes.empty());
    }

    void exitAndClosingTheMainWindowEndTheProgramWhateverIsOpen_data() {
        QTest::addColumn<bool>("viaExit");
        QTest::newRow("Exit") << true;
        QTest::newRow("title bar close") << false;
    }
    void exitAndClosingTheMainWindowEndTheProgramWhateverIsOpen() {
        QFETCH(bool, viaExit);
        // The case before closed this window, so it is shown again for each row.
        Form1->show();
        Form1->Button8Click();
        for (QWidget* window :
             {static_cast<QWidget*>(Form2), static_cast<QWidget*>(Form3), static_cast<QWidget*>(Form4)}) {
            // The other three stay open on purpose. Qt ends a program by itself only when the last
            // window closes, so here the main window has to end it explicitly.
            fendrel::ui::ShowModeless(window);
        }
        // Posted to run once exec() has started. `viaExit` is copied, which keeps the lambda
        // independent of this function's variables.
        QTimer::singleShot(0, [viaExit] {
            if (viaExit) {
                Click(Form1, "Button6");
            } else {
                Form1->close();
            }
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(10000);
        // 0 comes from the action. The guard would give 1 after ten seconds.
        QCOMPARE(QApplication::exec(), 0);
    }
};

// The windows are made after the application object, as Qt needs, and before the test object whose
// cases use them. The include below brings in the code generated for Q_OBJECT, which a class
// declared in a source file needs there.
FENDREL_WINDOW_TEST_MAIN(tst_Form1)

#include "tst_Form1.moc"
