// The texts the windows turn into numbers, and the error box's full stop.
#include "ui/Dialogs.h"
#include "engine/Error.h"
#include "ui/IntegerText.h"

#include <QTest>

// Two table-driven tests of the conversions between window texts and values. Each _data method
// fills a table of rows, and Qt Test runs the test method of the same name once per row, which
// reads its columns with QFETCH. The first test sends a text through StrToInt and expects either
// the number or an Error with a fixed message. The second checks what ErrorBoxText adds to a
// message.
class tst_Texts : public QObject {
    Q_OBJECT

private slots:
    void sizeTextConversion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "1457664" << true << 1457664;
        QTest::newRow("blank before") << "  1457664" << true << 1457664;
        QTest::newRow("plus") << "+5" << true << 5;
        QTest::newRow("minus one") << "-1" << true << -1;
        QTest::newRow("leading zeros") << "00012" << true << 12;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // Built from two parts because 2147483648 does not fit an int, so the smallest value
        // cannot be written as a negated literal.
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("dollar") << "$1000" << true << 4096;
        QTest::newRow("x") << "x1f" << true << 31;
        QTest::newRow("X") << "X1F" << true << 31;
        QTest::newRow("0x") << "0x10" << true << 16;
        QTest::newRow("0X") << "0X10" << true << 16;
        QTest::newRow("negated hex") << "-$10" << true << -16;
        // Hex digits fill the 32 bits directly: FFFFFFFF reads as -1, whereas the same amount in
        // decimal would be refused.
        QTest::newRow("hex all ones") << "$FFFFFFFF" << true << -1;
        QTest::newRow("hex top bit") << "$80000000" << true << int(-2147483647 - 1);
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("blanks only") << "   " << false << 0;
        // Blanks are accepted before the number but not after it.
        QTest::newRow("blank after") << "1457664 " << false << 0;
        QTest::newRow("commas") << "1,457,664" << false << 0;
        QTest::newRow("too large") << "2147483648" << false << 0;
        QTest::newRow("too small") << "-2147483649" << false << 0;
        QTest::newRow("hex too wide") << "$100000000" << false << 0;
        QTest::newRow("prefix alone") << "$" << false << 0;
        QTest::newRow("0x alone") << "0x" << false << 0;
        QTest::newRow("tab") << "\t5" << false << 0;
        QTest::newRow("two signs") << "--5" << false << 0;
        QTest::newRow("decimal point") << "1.5" << false << 0;
        QTest::newRow("suffix") << "100MB" << false << 0;
    }
    void sizeTextConversion() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        try {
            const std::int32_t converted = fendrel::ui::StrToInt(text.toStdString());
            // A failed check leaves the method, so the 0 in the refused rows is only a filler and
            // is never compared.
            QVERIFY2(valid, "accepted a text it should refuse");
            QCOMPARE(converted, value);
        } catch (const fendrel::Error& error) {
            QVERIFY2(!valid, error.what());
            // The message quotes the text unchanged, blanks included: '1457664 ' is not a valid
            // integer value.
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }

    void errorBoxAddsAFullStopByTheRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "File not found"
                               << "File not found.";
        QTest::newRow("exclamation") << "Try again!"
                                     << "Try again!";
        QTest::newRow("parenthesis") << "(x)"
                                     << "(x)";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("quote") << "file \"a\""
                               << "file \"a\"";
        QTest::newRow("empty") << ""
                               << "";
        // Only the last character counts: the dot inside does not stop one being added after b.
        QTest::newRow("letter after dot") << "a.b"
                                          << "a.b.";
    }
    void errorBoxAddsAFullStopByTheRule() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(fendrel::ui::ErrorBoxText(text), shown);
    }
};

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(tst_Texts)

#include "tst_Texts.moc"
