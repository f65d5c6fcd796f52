#include "app/Forms.h"
#include "app/TApplication.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Dialogs.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

#include "engine/Error.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <sys/stat.h>

using namespace fendrel::test;
using fendrel::ui::BoxKind;

class tst_Form1 : public QObject {
    Q_OBJECT

private:
    QLineEdit* Field(const char* name) const { return Find<QLineEdit>(Form1, name); }
    QLabel* Label(const char* name) const { return Find<QLabel>(Form1, name); }
    QWidget* Page(const char* name) const { return Find<QWidget>(Form1, name); }
    QProgressBar* Bar(const char* name) const { return Find<QProgressBar>(Form1, name); }
    QString Path(const QString& name) const { return folder->filePath(name); }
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
        WriteBytes(Path(name), QByteArray(bytes, 'q'));
        answers.fileAnswers.push_back(Path(name));
        Click(Form1, "Button3");
    }

    // A split of a large sparse file, long enough to be caught half-way: `act` runs when the bar
    // first moves within the first piece.
    struct LongJob {
        int timerTicks = 0;
        QList<int> barValues;
        bool acted = false;
    };
    LongJob SplitLargeFile(ModalAnswers& answers, const std::function<void()>& act) {
        QFile source(Path(QStringLiteral("big.bin")));
        source.open(QIODevice::WriteOnly);
        source.resize(qint64(1) << 30);
        source.close();
        Click(Form1, "Button4");
        answers.fileAnswers.push_back(source.fileName());
        Click(Form1, "Button3");
        Field("Edit4")->setText(QStringLiteral("big"));
        Field("Edit2")->setText(QString::number(512 << 20));
        Field("Edit3")->setText(folder->path());
        LongJob job;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++job.timerTicks; });
        ticker.start(1);
        const auto watch = connect(Bar("ProgressBar1"), &QProgressBar::valueChanged, [&](int value) {
            job.barValues << value;
            if (!job.acted && value > 0 && value < 50) {
                job.acted = true;
                act();
            }
        });
        Click(Form1, "Button1");
        disconnect(watch);
        return job;
    }
    QStringList FilesInFolder() const {
        return QDir(folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    std::optional<QTemporaryDir> folder;

private slots:
    void initTestCase() {
        Form1->show();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }

    void init() {
        folder.emplace();
        Form1->Button8Click();
    }

    void startsOnTheWelcomePageWithSplitFocused() {
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Welcome"));
        QCOMPARE(VisiblePage(), QStringLiteral("Panel3"));
        QCOMPARE(Form1->windowHandle()->title(), QStringLiteral("Welcome"));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("fendrel"));
        QCOMPARE(QApplication::focusWidget(), Find<QWidget>(Form1, "Button4"));
        QCOMPARE(Form1->minimumSize(), QSize(559, 378));
        QCOMPARE(Form1->maximumSize(), QSize(559, 378));
        QVERIFY(!(Form1->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(Form1->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!Find<QWidget>(Form1, "GroupBox2")->isEnabled());
        QCOMPARE(Label("Label22")->text(), QStringLiteral("Insert information !!!"));
        QVERIFY(!Label("Label20")->isVisible());
    }

    void stepTwoStaysLockedUntilAFileIsChosen() {
        ModalAnswers answers;
        Click(Form1, "Button4");
        Field("Edit1")->setText(QStringLiteral("typed"));
        Click(Form1, "Button3"); // cancelled before any file was ever chosen

        QCOMPARE(answers.Texts(), QStringList{QStringLiteral("File not found.")});
        QCOMPARE(answers.boxes.at(0).kind, BoxKind::Error);
        QCOMPARE(Field("Edit1")->text(), QStringLiteral("typed"));
        QVERIFY(!Find<QGroupBox>(Form1, "GroupBox2")->isEnabled());
        QVERIFY(!Field("Edit2")->isEnabled());

        ChooseSource(answers, QStringLiteral("holiday.avi"), 1000);
        QVERIFY(Find<QGroupBox>(Form1, "GroupBox2")->isEnabled());
        for (const char* control : {"Label6", "Edit2", "Label7"}) {
            QVERIFY2(Find<QWidget>(Form1, control)->isEnabled(), control);
        }
        Click(Form1, "Button2");
        Click(Form1, "Button8");
        Click(Form1, "Button4");
        QVERIFY(Field("Edit2")->isEnabled());
    }

    void stepOneFillsTheFileFields() {
        ModalAnswers answers;
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("holiday.avi"), 1000);

        QCOMPARE(Field("Edit1")->text(), Path(QStringLiteral("holiday.avi")));
        QCOMPARE(Field("Edit8")->text(), QStringLiteral(".avi"));
        QCOMPARE(Field("Edit9")->text(), QStringLiteral("holiday.avi"));
        QCOMPARE(Field("Edit12")->text(), QStringLiteral("1000"));
        QCOMPARE(answers.requests.at(0).title, QStringLiteral("Choose your File:"));

        // A later cancel opens the file chosen before again, over whatever was typed.
        Field("Edit1")->setText(QStringLiteral("typed"));
        Click(Form1, "Button2");
        Click(Form1, "Button3");
        QCOMPARE(Field("Edit1")->text(), Path(QStringLiteral("holiday.avi")));
        QCOMPARE(Field("Edit9")->text(), QStringLiteral("holiday.avi"));
        QVERIFY(answers.boxes.empty());
    }

    void stepOneShowsTheWholeSizeOfLargeFiles() {
        ModalAnswers answers;
        QFile big(Path(QStringLiteral("big.iso")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(3221225472));
        big.close();
        Click(Form1, "Button4");
        answers.fileAnswers.push_back(big.fileName());
        Click(Form1, "Button3");
        QCOMPARE(Field("Edit12")->text(), QStringLiteral("3221225472"));
    }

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
        answers.fileAnswers.push_back(Path(name));
        Click(Form1, "Button3");
        QCOMPARE(answers.Texts(), QStringList{message});
    }

    void restoringTheWindowFromTheTaskBarShowsItAnew() {
        Find<QWidget>(Form1, "Button5")->setFocus();
        Form1->showMinimized();
        Form1->showNormal();
        QCOMPARE(Form1->focusWidget(), Find<QWidget>(Form1, "Button4"));
    }

    void stepOneRefusesANamedPipeAtOnce() {
        ModalAnswers answers;
        QVERIFY(::mkfifo(QFile::encodeName(Path(QStringLiteral("pipe"))).constData(), 0600) == 0);
        Click(Form1, "Button4");
        answers.fileAnswers.push_back(Path(QStringLiteral("pipe")));

        Click(Form1, "Button3");

        QCOMPARE(
            answers.Texts(),
            QStringList{
                QStringLiteral("Cannot open file \"%1\". Is a named pipe.").arg(Path(QStringLiteral("pipe")))});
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
        if (button == "Button11") {
            Form1->Button5Click();
        }
        Click(Form1, button.constData());
        QCOMPARE(Form1->windowTitle(), caption);
        QCOMPARE(VisiblePage(), page);
    }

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
        QTest::keyClicks(Field("Edit4"), QStringLiteral("holiday"));
        Field("Edit2")->setText(QStringLiteral("300"));
        Field("Edit3")->setText(folder->path());

        Click(Form1, "Button1");

        QCOMPARE(Field("Edit7")->text(), QStringLiteral("holiday.avi.avi"));
        QVERIFY(ReadBytes(Path(QStringLiteral("holiday.avi.sha256"))).endsWith("  holiday.avi\n"));
        for (int number = 1; number <= 4; ++number) {
            QCOMPARE(ReadBytes(Path(QStringLiteral("holiday.avi.00%1").arg(number))).size(),
                     number < 4 ? 300 : 100);
        }
        QCOMPARE(answers.Texts(), QStringList{QStringLiteral("All operations were succesfull!")});
        QCOMPARE(answers.boxes.at(0).kind, BoxKind::Message);
        QCOMPARE(answers.boxes.at(0).caption, QStringLiteral("Welcome"));
        QVERIFY(answers.boxes.at(0).welcomeShown);
        QCOMPARE(Bar("ProgressBar1")->value(), 0);
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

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
        QCOMPARE(ReadBytes(Path(firstPiece)).size(), 10);
    }

    void titleBarsShowExactlyTheCaptions_data() {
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
            fendrel::ui::ShowModeless(shown);
        }
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QCOMPARE(shown->windowHandle()->title(), caption);
        if (shown != Form1) {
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
        QTest::keyClick(Field("Edit2"), Qt::Key_Return);
        QCOMPARE(ReadBytes(Path(QStringLiteral("a.bin.003"))), QByteArray("qq"));

        Click(Form1, "Button5");
        Field("Edit5")->setText(Path(QStringLiteral("a.bin.001")));
        Field("Edit6")->setText(Path(QStringLiteral("joined")));
        QTest::keyClick(Field("Edit5"), Qt::Key_Enter);
        QCOMPARE(ReadBytes(Path(QStringLiteral("joined"))), QByteArray(10, 'q'));
        QCOMPARE(answers.Texts(), QStringList(2, QStringLiteral("All operations were succesfull!")));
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
        QTest::newRow("zero")
            << "0"
            << "a.bin"
            << "a" << here << "A piece size of 0 bytes is not possible: a piece holds from 1 to 2147483647 bytes.";
        QTest::newRow("missing source")
            << "100"
            << "gone.bin"
            << "a" << here << "Cannot open file \"{source}\". No such file or directory.";
        QTest::newRow("no name") << "100"
                                 << "a.bin"
                                 << "" << here
                                 << "The name \"\" cannot be given to pieces: a name must not be empty, \".\" or "
                                    "\"..\", nor hold \"/\"";
        QTest::newRow("name with a folder") << "100"
                                            << "a.bin"
                                            << "../a" << here
                                            << "The name \"../a\" cannot be given to pieces: a name must not be "
                                               "empty, \".\" or \"..\", nor hold \"/\"";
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
        Field("Edit4")->setText(name);
        Field("Edit2")->setEnabled(true);
        Field("Edit2")->setText(size);
        Field("Edit3")->setText(QString(target).replace("{folder}", folder->path()));

        Click(Form1, "Button1");

        QCOMPARE(answers.Texts(), QStringList{QString(message).replace("{source}", Path(source))});
        QCOMPARE(answers.boxes.at(0).kind, BoxKind::Error);
        QCOMPARE(VisiblePage(), QStringLiteral("Panel1"));
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Action:Split file"));
        QCOMPARE(Field("Edit2")->text(), size);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.bin")});
    }

    void aFailedSplitLeavesTheBarWhereTheSplitterLeftIt() {
        ModalAnswers answers;
        Click(Form1, "Button4");
        ChooseSource(answers, QStringLiteral("ten.bin"), 10);
        Field("Edit4")->setText(QStringLiteral("ten"));
        Field("Edit2")->setText(QStringLiteral("4"));
        Field("Edit3")->setText(folder->path());
        QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("ten.bin.002")));

        Click(Form1, "Button1");

        QCOMPARE(answers.Texts(), QStringList{QStringLiteral("Cannot create file \"%1\". Is a directory.")
                                                  .arg(Path(QStringLiteral("ten.bin.002")))});
        QCOMPARE(Bar("ProgressBar1")->value(), 40);
        QCOMPARE(ReadBytes(Path(QStringLiteral("ten.bin.001"))), QByteArray(4, 'q'));
        QCOMPARE(VisiblePage(), QStringLiteral("Panel1"));
    }

    void combineStepOneDerivesTypeAndName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("defaultExt");
        QTest::newRow("avi") << "movie.avi.001"
                             << ".avi"
                             << "movie.avi"
                             << "avi";
        QTest::newRow("mpeg") << "clip.mpeg.001"
                              << "mpeg"
                              << "clip.mpeg"
                              << "peg";
        QTest::newRow("tar.gz") << "archive.tar.gz.001"
                                << "r.gz"
                                << "archive.tar.gz"
                                << ".gz";
        QTest::newRow("short") << "ab.001"
                               << "ab"
                               << "ab"
                               << "ab";
        QTest::newRow("no extension") << "data"
                                      << "data"
                                      << "data"
                                      << "ata";
    }
    void combineStepOneDerivesTypeAndName() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, fileName);
        QFETCH(QString, defaultExt);
        ModalAnswers answers;
        Click(Form1, "Button5");
        answers.fileAnswers.push_back(Path(name));
        Click(Form1, "Button9");
        QCOMPARE(Field("Edit5")->text(), Path(name));
        QCOMPARE(Field("Edit10")->text(), type);
        QCOMPARE(Field("Edit11")->text(), fileName);

        Click(Form1, "Button10"); // cancelled: the bare proposed name stays
        QCOMPARE(answers.requests.back().fileName, fileName);
        QCOMPARE(answers.requests.back().defaultExt, defaultExt);
        QCOMPARE(Field("Edit6")->text(), fileName);
        QCOMPARE(Label("Label22")->text(), QStringLiteral("Ready to begin !!!"));
        QCOMPARE(Label("Label22")->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    }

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
        // A cancel after an earlier choice fills the fields from it again.
        Click(Form1, "Button9");
        QCOMPARE(Field("Edit11")->text(), QStringLiteral("x.avi"));
        QCOMPARE(answers.requests.at(0).title, QStringLiteral("Choose location of first piece of file:"));
        QCOMPARE(answers.requests.at(0).filter, QStringLiteral("First piece (*.001);;All Files (*)"));
    }

    void joinsFromThePageAndReportsSuccessOnTheWelcomePage() {
        ModalAnswers answers;
        for (int number = 1; number <= 3; ++number) {
            WriteBytes(Path(QStringLiteral("movie.avi.00%1").arg(number)),
                       QByteArray(number < 3 ? 30 : 10, char('a' + number)));
        }
        Click(Form1, "Button5");
        answers.fileAnswers.push_back(Path(QStringLiteral("movie.avi.001")));
        answers.fileAnswers.push_back(Path(QStringLiteral("movie.avi")));
        Click(Form1, "Button9");
        Click(Form1, "Button10");
        Click(Form1, "Button12");

        QCOMPARE(ReadBytes(Path(QStringLiteral("movie.avi"))),
                 QByteArray(30, 'b') + QByteArray(30, 'c') + QByteArray(10, 'd'));
        QCOMPARE(answers.Texts(), QStringList{QStringLiteral("All operations were succesfull!")});
        QVERIFY(answers.boxes.at(0).welcomeShown);
        QCOMPARE(answers.boxes.at(0).caption, QStringLiteral("Welcome"));
        QVERIFY(!answers.boxes.at(0).cursorOverridden);
        QCOMPARE(Bar("ProgressBar2")->value(), 100);
        QVERIFY(!Label("Label22")->isHidden());
        QVERIFY(!Label("Label21")->isHidden());
        QVERIFY(Label("Label20")->isHidden());
    }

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
        WriteBytes(Path(QStringLiteral("p.001")), "1");
        WriteBytes(Path(QStringLiteral("p.003")), "3");
        WriteBytes(Path(QStringLiteral("solo.001")), "s");
        WriteBytes(Path(QStringLiteral("thesis.txt")), "four years of work");
        Click(Form1, "Button5");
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
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(!Label("Label20")->isVisibleTo(Form1));
        QVERIFY(Label("Label21")->isVisibleTo(Form1));
        QVERIFY(Label("Label22")->isVisibleTo(Form1));
        QCOMPARE(ReadBytes(Path(QStringLiteral("p.001"))), QByteArray("1"));
        QCOMPARE(ReadBytes(Path(QStringLiteral("solo.001"))), QByteArray("s"));
        QCOMPARE(ReadBytes(Path(QStringLiteral("thesis.txt"))), QByteArray("four years of work"));
    }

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
        const LongJob job = SplitLargeFile(answers, [&] {
            lockedWhileRunning = !Field("Edit2")->isEnabled() && !Find<QWidget>(Form1, "Button1")->isEnabled() &&
                                 Find<QPushButton>(Form1, "Button2")->text() == QStringLiteral("Cancel");
            if (how == QStringLiteral("button")) {
                Click(Form1, "Button2");
            } else if (how == QStringLiteral("escape")) {
                QTest::keyClick(Form1, Qt::Key_Escape);
            } else {
                Form1->close();
            }
        });

        QVERIFY(job.acted);
        QVERIFY(lockedWhileRunning);
        QVERIFY2(job.timerTicks > 0, "the event loop ran during the split");
        QCOMPARE(Find<QPushButton>(Form1, "Button2")->text(), QStringLiteral("Reset"));
        QVERIFY(Field("Edit2")->isEnabled());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        if (how == QStringLiteral("close, no")) {
            QCOMPARE(answers.questions,
                     QStringList{QStringLiteral("A split or join is still running. Stop it and quit?")});
            QCOMPARE(answers.Texts(), QStringList{QStringLiteral("All operations were succesfull!")});
            QCOMPARE(FilesInFolder(),
                     (QStringList{"big.bin", "big.bin.001", "big.bin.002", "big.bin.003", "big.bin.sha256"}));
            return;
        }
        QVERIFY2(answers.boxes.empty(), qPrintable(answers.Texts().join('|')));
        QCOMPARE(VisiblePage(), QStringLiteral("Panel1"));
        QCOMPARE(FilesInFolder(), QStringList{QStringLiteral("big.bin")});
    }

    void aCancelledJoinLeavesTheOutputAsItWas() {
        ModalAnswers answers;
        for (const char* piece : {"big.bin.001", "big.bin.002"}) {
            QFile file(Path(QString::fromLatin1(piece)));
            file.open(QIODevice::WriteOnly);
            file.resize(qint64(512) << 20);
        }
        WriteBytes(Path(QStringLiteral("out")), "old");
        Click(Form1, "Button5");
        Field("Edit5")->setText(Path(QStringLiteral("big.bin.001")));
        Field("Edit6")->setText(Path(QStringLiteral("out")));
        bool acted = false;
        const auto watch = connect(Bar("ProgressBar2"), &QProgressBar::valueChanged, [&](int value) {
            if (!acted && value > 85 && value < 100) {
                acted = true;
                Click(Form1, "Button13");
            }
        });

        Click(Form1, "Button12");
        disconnect(watch);

        QVERIFY(acted);
        QVERIFY(answers.boxes.empty());
        QCOMPARE(ReadBytes(Path(QStringLiteral("out"))), QByteArray("old"));
        QCOMPARE(FilesInFolder(), (QStringList{"big.bin.001", "big.bin.002", "out"}));
        QCOMPARE(VisiblePage(), QStringLiteral("Panel5"));
    }

    // Last: these end the event loop. exec() returns 0 only if the action ended it, 1 on the guard.
    void closingDuringAJobAndAnsweringYesStopsItAndEndsTheProgram() {
        ModalAnswers answers;
        answers.questionAnswers.push_back(true);
        LongJob job;
        QTimer::singleShot(0, [&] { job = SplitLargeFile(answers, [] { Form1->close(); }); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(60000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(job.acted);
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
        Form1->show();
        Form1->Button8Click();
        for (QWidget* window :
             {static_cast<QWidget*>(Form2), static_cast<QWidget*>(Form3), static_cast<QWidget*>(Form4)}) {
            fendrel::ui::ShowModeless(window);
        }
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
        QCOMPARE(QApplication::exec(), 0);
    }
};

FENDREL_WINDOW_TEST_MAIN(tst_Form1)

#include "tst_Form1.moc"
